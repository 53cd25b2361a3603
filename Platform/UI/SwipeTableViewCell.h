// A table cell that slides sideways under the finger, showing a coloured text for the state the slide has
// reached, and tells its delegate which state the row was let go in: the base of the list cells.
#pragma once

#include "Platform/UI/TableViewCell.h"

#include <array>

namespace ui {

class PanGestureRecognizer;
class SwipeTableViewCell;

// What the row does once let go in a state: springs back, or slides out of sight.
enum class SwipeCellMode { Switch = 0, Exit = 1 };

class SwipeTableViewCellDelegate {
public:
    virtual ~SwipeTableViewCellDelegate() = default;
    virtual void didStartSwiping(SwipeTableViewCell&) {}
    // The row was let go in a state (1 to 4) and has sprung back or slid out.
    virtual void didEndSwiping(SwipeTableViewCell&, int state, SwipeCellMode mode) {
        (void)state;
        (void)mode;
    }
};

class SwipeTableViewCell : public TableViewCell {
public:
    // States 1 and 2: slid right past the first and the second trigger; 3 and 4: slid left.
    static constexpr int StateNone = 0;

    explicit SwipeTableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                                std::string reuseIdentifier = {});
    ~SwipeTableViewCell() override;

    // A state with neither text nor colour is off: a slide past its trigger stays in the state before it.
    void setSwipeState(int state, std::string text, std::optional<Color> color, SwipeCellMode mode);
    // The triggers, as fractions of the row's width.
    double firstTrigger = 0.25;
    double secondTrigger = 0.75;
    // The colour behind the row before a trigger is reached.
    Color defaultColor = Color::grey(0.95);

    void setSwipeDelegate(std::weak_ptr<SwipeTableViewCellDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // How far the row is slid (positive: to the right).
    double slideOffset() const { return slide_; }
    // The state a slide by the offset reaches.
    int stateForOffset(double offset) const;
    bool isSwiping() const { return swiping_; }
    // The text shown behind the row now.
    std::string shownStateText() const;

    void prepareForReuse() override;
    void layoutSubviews() override;
    void didMoveToWindow() override;
    std::string className() const override { return "SwipeTableViewCell"; }

private:
    struct Setting {
        std::string text;
        std::optional<Color> color;
        SwipeCellMode mode = SwipeCellMode::Switch;
        bool isOn() const { return !text.empty() || color.has_value(); }
    };
    bool anyStateOn(bool right) const;
    void setSlide(double offset);
    void handlePan();
    void finish(int state);
    void updateBackdrop();

    std::array<Setting, 5> settings_;
    std::weak_ptr<SwipeTableViewCellDelegate> delegate_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    ViewPtr backdrop_;
    std::shared_ptr<class Label> stateLabel_;
    double slide_ = 0;
    bool swiping_ = false;
};

} // namespace ui
