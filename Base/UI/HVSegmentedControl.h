// A row of equal-width text segments with a thin selection mark under (or over) the selected title and a
// hairline along the edge; the tab strip of the tabs screen.
#pragma once

#include "Platform/Graphics/Font.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/Forward.h"

#include <optional>
#include <string>
#include <vector>

// Keeps the tab titles in items_ and the choice as a signed index, and answers the segment count
// and the selected index straight from them. The whole control can be enabled or selected like any
// ui::Control, while the overloads that also take an index address one segment. The setters for
// position, font, mark height and animation duration store their value and do nothing else.
class HVSegmentedControl : public ui::Control {
public:
    // With its default argument this is also the default constructor, so a control can be made
    // with an empty frame and given titles later.
    explicit HVSegmentedControl(const gfx::Rect& frame = {});
    explicit HVSegmentedControl(const std::vector<std::string>& items);

    const std::vector<std::string>& items() const { return items_; }
    void setItems(const std::optional<std::vector<std::string>>& items);
    void setTitle(const std::string& title, std::size_t segment);
    void removeAllSegments();
    std::size_t numberOfSegments() const { return items_.size(); }
    std::optional<std::string> titleForSegmentAtIndex(std::size_t segment) const;
    std::shared_ptr<ui::Button> buttonAtIndex(std::size_t index) const;
    std::shared_ptr<ui::Button> selectedButton() const;
    std::vector<std::shared_ptr<ui::Button>> buttons() const;

    std::int64_t selectedSegmentIndex() const { return selected_; }
    // An index out of range selects segment 0.
    void setSelectedSegmentIndex(std::int64_t index);
    // The control as a whole, and one segment.
    using ui::Control::setEnabled;
    using ui::Control::setSelected;
    // A name declared here hides the base functions of the same name; the using lines above keep
    // the whole-control versions callable.
    void setSelected(bool selected, std::int64_t index);
    void setEnabled(bool enabled, std::size_t segment);

    std::optional<gfx::Color> color() const { return color_; }
    void setColor(const std::optional<gfx::Color>& color);
    void setTitleColor(const gfx::Color& color, ui::ControlStates state);
    void setHairlineColor(const gfx::Color& color);
    // 0: mark and hairline at the bottom; 1: at the top.
    unsigned position() const { return position_; }
    // Stores the value without asking for a layout pass, so the call itself does not move the mark
    // or the hairline.
    void setPosition(unsigned position) { position_ = position; }
    void setFont(gfx::Font font) { font_ = std::move(font); }
    double selectionIndicatorHeight() const { return indicatorHeight_; }
    void setSelectionIndicatorHeight(double height) { indicatorHeight_ = height; }
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double duration) { animationDuration_ = duration; }
    static constexpr double Height = 40;
    static constexpr double FontSize = 12;
    bool isTransitioning() const { return transitioning_; }

    std::shared_ptr<ui::View> selectionIndicator() const { return indicator_; }
    std::shared_ptr<ui::View> hairline() const { return hairline_; }
    gfx::Rect selectionIndicatorRect() const;
    gfx::Rect hairlineRect() const;

    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;
    void willMoveToSuperview(ui::View* superview) override;
    void didMoveToWindow() override;
    std::string className() const override { return "HVSegmentedControl"; }

private:
    void commonInit();
    void addButtonForSegment(std::size_t index);

    std::vector<std::string> items_;
    // Stays -1 until a selection is stored, so selectedSegmentIndex() can be negative. Test the
    // sign before comparing it with items_.size(): converted to std::size_t, -1 becomes the
    // largest value.
    std::int64_t selected_ = -1;
    gfx::Font font_ = gfx::Font::system(FontSize);
    double indicatorHeight_ = 2;
    double animationDuration_ = 0.2;
    std::optional<gfx::Color> color_;
    unsigned position_ = 0;
    std::shared_ptr<ui::View> indicator_, hairline_;
    bool transitioning_ = false;
    bool initialising_ = false;
};
