/*
 * Builds the add row and the all row and turns a finished single-finger touch into a call of
 * `onTouch`. The start of a touch arms the tracker, moves can only disarm it, and the end reads
 * and clears it. The all row also switches its content background between two design colours while
 * it is touched.
 */
#include "Base/UI/HVTableViewHeaderCells.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/ImageView.h"

HVTableViewAddCell::HVTableViewAddCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    textLabel().setText(fnd::localizedString("global_add_an_item"));
    textLabel().setFont(gfx::Font::namedOrSystem("HelveticaNeue", 12));
    textLabel().setBackgroundColor(gfx::Color::clear());
    if (auto* detail = detailTextLabel())
        detail->setFont(gfx::Font::namedOrSystem("HelveticaNeue-Bold", 10));
    setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    setBackgroundColor(gfx::Color::white());
}

// The touches stop here: the table below must not take them for a tap on one of its rows.
void HVTableViewAddCell::touchesEnded(const ui::Touches&, const ui::Event& event) {
    // The tracker is asked first so that it is cleared even when no handler is set. If a move
    // reports two touches, the end yields false although one finger may have lifted by then.
    if (touch_.ended(event) && onTouch)
        onTouch();
}

HVTableViewAllCell::HVTableViewAllCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    textLabel().setText(fnd::localizedString("global_all"));
    textLabel().setFont(gfx::Font::namedOrSystem("HelveticaNeue", 13));
    // A clear icon indents the text like the rows with an icon.
    imageView().setImage(placeholderWithsize({13, 13}, gfx::Color::clear()));
    setBackgroundColor(gfx::Color::clear());
}

void HVTableViewAllCell::setDesign(const HVDesign& design) {
    plainBackgroundColor = color(design.contentOddColor());
    highlightedBackgroundColor = color(design.contentSelectionColor());
    textLabel().setTextColor(color(design.contentTxtColor()));
    // Applied at once, because otherwise the new plain colour would show only after the next
    // touch.
    contentView().setBackgroundColor(plainBackgroundColor);
}

void HVTableViewAllCell::touchesBegan(const ui::Touches&, const ui::Event& event) {
    touch_.began(event);
    contentView().setBackgroundColor(highlightedBackgroundColor);
}

void HVTableViewAllCell::touchesEnded(const ui::Touches&, const ui::Event& event) {
    // The plain colour returns before the handler runs and whatever the tracker answers, so a
    // two-finger touch does not leave the row highlighted.
    contentView().setBackgroundColor(plainBackgroundColor);
    if (touch_.ended(event) && onTouch)
        onTouch();
}

void HVTableViewAllCell::touchesCancelled(const ui::Touches&, const ui::Event&) {
    // A fresh tracker is disarmed, so an end without a new start cannot run the handler.
    touch_ = {};
    contentView().setBackgroundColor(plainBackgroundColor);
}
