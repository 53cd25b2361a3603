// The rows that head a list above its table rows: the add row and the all row. They sit in the table's
// header, so the table never selects them; a single-finger touch that ends on them runs `onTouch`.
#pragma once

#include "Platform/UI/TableViewCell.h"

#include <functional>
#include <optional>
#include <utility>

class HVDesign;

// Whether a touch on a header row stayed a single-finger touch from its start to its end.
class HVSingleTouchTracker {
public:
    void began(const ui::Event& event) { single_ = event.allTouches.size() == 1; }
    void moved(const ui::Event& event) { single_ = single_ && event.allTouches.size() == 1; }
    bool ended(const ui::Event& event) {
        moved(event);
        return std::exchange(single_, false);
    }

private:
    bool single_ = false;
};

class HVTableViewAddCell : public ui::TableViewCell {
public:
    explicit HVTableViewAddCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                std::string reuseIdentifier = {});
    std::function<void()> onTouch;

    void touchesBegan(const ui::Touches&, const ui::Event& event) override { touch_.began(event); }
    void touchesMoved(const ui::Touches&, const ui::Event& event) override { touch_.moved(event); }
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::Touches&, const ui::Event&) override { touch_ = {}; }
    std::string className() const override { return "HVTableViewAddCell"; }

private:
    HVSingleTouchTracker touch_;
};

class HVTableViewAllCell : public ui::TableViewCell {
public:
    explicit HVTableViewAllCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                std::string reuseIdentifier = {});
    std::function<void()> onTouch;
    std::optional<gfx::Color> plainBackgroundColor;
    std::optional<gfx::Color> highlightedBackgroundColor;
    // Takes the row colours and the text colour of the design.
    void setDesign(const HVDesign& design);

    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesMoved(const ui::Touches&, const ui::Event& event) override { touch_.moved(event); }
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::Touches& touches, const ui::Event& event) override;
    std::string className() const override { return "HVTableViewAllCell"; }

private:
    HVSingleTouchTracker touch_;
};
