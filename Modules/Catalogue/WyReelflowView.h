// A cover flow: a row of pictures by index, the selected one facing the user in the middle and the others
// turned away on both sides in perspective, each with its reflection and an optional highlight badge. A drag
// or a tap on a side picture selects, a tap on the selected one opens. At most 13 covers exist (the selected
// one and 6 a side), reused as the selection moves; pictures are asked for as their index enters that window.
#pragma once

#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/Transform3D.h"
#include "Platform/UI/ImageView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ui {
class GestureRecognizer;
class ScrollView;
} // namespace ui

class WyReelflowView;

class WyReelflowViewDataSource {
public:
    virtual ~WyReelflowViewDataSource() = default;
    // The picture of the index is wanted: answered later with setImage (and at once, if it applies, with
    // setHighlight).
    virtual void requestImageForIndex(WyReelflowView& view, std::int64_t index) = 0;
    virtual gfx::ImagePtr defaultImage() = 0;
};

class WyReelflowViewDelegate {
public:
    virtual ~WyReelflowViewDelegate() = default;
    virtual void selectionDidChange(WyReelflowView& view, std::int64_t index) { (void)view, (void)index; }
    // The user tapped the selected picture.
    virtual void imageSelected(WyReelflowView& view, std::int64_t index) { (void)view, (void)index; }
};

// One cover: a picture of an index, with a badge on its top-right corner when highlighted.
class WyItemView : public ui::ImageView {
public:
    explicit WyItemView(const gfx::Rect& frame);

    std::int64_t number() const { return number_; }
    void setNumber(std::int64_t number) { number_ = number; }
    bool highlight() const { return highlight_; }
    void setHighlight(bool highlight);
    std::shared_ptr<ui::ImageView> highlightView() const { return highlightView_.lock(); }
    std::string className() const override { return "WyItemView"; }

private:
    std::int64_t number_ = 0;
    bool highlight_ = false;
    std::weak_ptr<ui::ImageView> highlightView_;
};

class WyReelflowView : public ui::View {
public:
    // Geometry of the row, in points.
    static constexpr double CoverSpacing = 40;
    static constexpr double SideOffset = 70;
    static constexpr double SideDepth = -40;
    static constexpr double SideAngle = 0.79;
    static constexpr double Perspective = -0.01;
    static constexpr std::int64_t Window = 6;
    static constexpr double DragDivisor = 1.5;
    static constexpr double Reflection = 0.85;
    static constexpr double AnimationDuration = 0.3;

    // Made through make(): the view sets itself up (recognisers hold it weakly).
    static std::shared_ptr<WyReelflowView> make(const gfx::Rect& frame);
    explicit WyReelflowView(const gfx::Rect& frame);
    ~WyReelflowView() override;

    std::shared_ptr<WyReelflowViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<WyReelflowViewDataSource> source) { dataSource_ = std::move(source); }
    std::shared_ptr<WyReelflowViewDelegate> viewDelegate() const { return delegate_.lock(); }
    void setViewDelegate(std::weak_ptr<WyReelflowViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Stored with its reflection.
    const gfx::ImagePtr& defaultImage() const { return defaultImage_; }
    void setDefaultImage(const gfx::ImagePtr& image);
    std::int64_t numberOfImages() const { return numberOfImages_; }
    // Lays the row out and selects the first index unless one is selected; the first selection is not told.
    void setNumberOfImages(std::int64_t count);
    // A picture arrived; it is shown at once when its index has a cover, else when the index comes in.
    void setImage(const gfx::ImagePtr& image, std::int64_t index);
    void setHighlight(bool highlight, std::int64_t index);
    // Selects and moves the covers, without scrolling or telling the delegate.
    void setSelectedCover(std::int64_t index);
    // Scrolls the selected cover to the middle.
    void centerOnSelectedCover(bool animated);
    gfx::Size imageSize() const { return imageSize_; }
    void setImageSize(gfx::Size size) { imageSize_ = size; }

    // -1 before the first selection.
    std::int64_t selectedIndex() const;
    std::int64_t lowerVisibleCover() const { return lowerVisibleCover_; }
    std::int64_t upperVisibleCover() const { return upperVisibleCover_; }
    const std::map<std::int64_t, std::shared_ptr<WyItemView>>& onscreenCovers() const { return onscreenCovers_; }
    std::size_t offscreenCoversCount() const { return offscreenCovers_.size(); }
    std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_; }
    const gfx::Transform3D& leftTransform() const { return leftTransform_; }
    const gfx::Transform3D& rightTransform() const { return rightTransform_; }
    // The cover of the window under the point (view coordinates), by its own layer: none on a badge.
    std::shared_ptr<WyItemView> coverAtPoint(gfx::Point point) const;

    void layoutSubviews() override;
    std::string className() const override { return "WyReelflowView"; }

    // The recognisers' actions and gate.
    void tapped(ui::GestureRecognizer& recognizer);
    void panned(ui::GestureRecognizer& recognizer);
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) const;

private:
    void setUpInitialState();
    std::shared_ptr<WyItemView> coverForIndex(std::int64_t index);
    void updateCoverImage(WyItemView& cover);
    std::shared_ptr<WyItemView> dequeueReusableCover();
    void layoutCover(WyItemView& cover, std::int64_t selected, bool animated);
    void layoutCovers(std::int64_t selected, std::int64_t first, std::int64_t last);
    // A cover taken, entered in the window under its index, filled and put (back) on top of the row.
    std::shared_ptr<WyItemView> enterCover(std::int64_t index);
    void sendOffscreen(std::int64_t index);
    std::shared_ptr<WyItemView> findCoverOnscreen(const ui::View* layer) const;

    std::weak_ptr<WyReelflowViewDataSource> dataSource_;
    std::weak_ptr<WyReelflowViewDelegate> delegate_;
    std::vector<std::shared_ptr<WyItemView>> offscreenCovers_;
    std::map<std::int64_t, std::shared_ptr<WyItemView>> onscreenCovers_;
    std::map<std::int64_t, gfx::ImagePtr> coverImages_;
    std::map<std::int64_t, bool> coverHighlights_;
    gfx::ImagePtr defaultImage_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::int64_t lowerVisibleCover_ = -1, upperVisibleCover_ = -1;
    std::int64_t numberOfImages_ = 0;
    std::shared_ptr<WyItemView> selectedCoverView_;
    gfx::Transform3D leftTransform_, rightTransform_;
    double halfScreenHeight_ = 0, halfScreenWidth_ = 0;
    double startPosition_ = 0;
    gfx::Size imageSize_{150, 150};
    gfx::Size laidOutSize_;
};
