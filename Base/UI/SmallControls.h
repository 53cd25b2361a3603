// Small shared views: a label of attributed text, an icon with a count bubble, an alert that reports the
// pressed button to a callback, an alert with a progress bar, panes side by side or stacked, and the dot that
// marks something unread.
#pragma once

#include "Platform/UI/AlertView.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Shows either plain text, drawn as a label does, or attributed text set from the top of its bounds; setting
// one clears the other.
class HVLabel : public ui::Label {
public:
    explicit HVLabel(const gfx::Rect& frame = {});
    const std::optional<gfx::AttributedString>& attributedText() const { return attributed_; }
    void setAttributedText(std::optional<gfx::AttributedString> text);
    void setText(std::string text);
    std::string text() const override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
    std::string className() const override { return "HVLabel"; }

private:
    std::optional<gfx::AttributedString> attributed_;
};

// An icon with a count bubble at its top right (list cells); the count label shrinks to half size to fit.
class HVCountImageView : public ui::View {
public:
    HVCountImageView();
    std::shared_ptr<ui::ImageView> iconView() const { return icon_; }
    std::shared_ptr<ui::ImageView> countImageView() const { return bubble_; }
    std::shared_ptr<ui::Label> countLabel() const { return count_; }
    // The count's decimal text ("0" included).
    void setCount(unsigned long count);
    // Hides the number and its bubble while the text is empty, shows them otherwise.
    void showCountWhenNotEmpty();
    std::string className() const override { return "HVCountImageView"; }

private:
    std::shared_ptr<ui::ImageView> icon_, bubble_;
    std::shared_ptr<ui::Label> count_;
};

class HVAlertView : public ui::AlertView {
public:
    HVAlertView(std::string title, std::string message, std::string cancelButtonTitle,
                const std::vector<std::string>& otherButtonTitles);
    // Called once per dismissal with (cancel pressed, pressed index), then forgotten.
    void setCompletion(std::function<void(bool cancelled, long index)> completion);

private:
    std::function<void(bool, long)> completion_;
};

// Makes HVError::alertWithDelegate show the error's description in an HVAlertView with one "global_ok"
// button; the application installs it at launch.
void installErrorAlertPresenter();

// Makes HVAttendeeRequest show the server's refusals in a "global_warning" alert whose second button, if any,
// signs the attendee out; the application installs it at launch.
void installAttendeeErrorPresenter();

class HVProgressAlertView : public ui::AlertView {
public:
    HVProgressAlertView(std::string title, const std::string& message, std::string cancelButtonTitle,
                        const std::vector<std::string>& otherButtonTitles);
    std::shared_ptr<ui::ProgressView> progressView() const { return progress_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ProgressView> progress_;
};

class HVSplitView : public ui::View {
public:
    explicit HVSplitView(const gfx::Rect& frame = {});
    bool verticalSplit() const { return vertical_; }
    void setVerticalSplit(bool vertical) {
        vertical_ = vertical;
        setNeedsLayout();
    }
    unsigned margin() const { return margin_; }
    void setMargin(unsigned margin) {
        margin_ = margin;
        setNeedsLayout();
    }
    std::shared_ptr<ui::View> zoomedView() const { return zoomed_; }
    // Toggles the zoom of a pane over the whole view.
    void zoomSubview(const std::shared_ptr<ui::View>& pane, double duration);
    void layoutSubviews() override;
    void didAddSubview(ui::View* subview) override;
    void willRemoveSubview(ui::View* subview) override;
    std::string className() const override { return "HVSplitView"; }

private:
    void placePanes();
    // The panes in the order they were added: bringing the zoomed pane to the front keeps its place.
    std::vector<ui::View*> panes_;
    bool vertical_ = false;
    unsigned margin_ = 0;
    std::shared_ptr<ui::View> zoomed_;
    bool animating_ = false;
};

class HVUnreadIndicatorView : public ui::View {
public:
    explicit HVUnreadIndicatorView(const gfx::Rect& frame = {});
    double radius = 3;
    std::optional<gfx::Color> dotColor = gfx::Color::rgb(0, 0.478, 1);
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
    std::string className() const override { return "HVUnreadIndicatorView"; }
};
