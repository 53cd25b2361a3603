/*
 * Puts an editable control exactly where a table cell's style would draw a label. The constructors
 * add the control to the content view and keep only a weak pointer to it, so the view tree has to
 * keep it alive and each use checks that it still exists. On every layout the control's text is
 * copied into the hidden label, the base class places that label, and the control takes a frame
 * worked out from it.
 */
#include "Base/UI/HVTableViewFormCells.h"

#include "Base/UI/HVPlaceHolderTextView.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/TextField.h"

namespace {

// The label the value stands in for: the detail label of the style with the label on the left (2), the text
// label otherwise.
ui::Label& styleLabel(ui::TableViewCell& cell) {
    if (cell.style() == ui::TableViewCellStyle::Value2 && cell.detailTextLabel())
        return *cell.detailTextLabel();
    return cell.textLabel();
}

// Where the value goes once the base layout has placed the hidden style label: `gap` is kept from the right
// edge (or from the detail label in the value-on-the-right style, `detailGap` then).
gfx::Rect valueFrame(ui::TableViewCell& cell, double inset, double detailGap) {
    gfx::Rect content = cell.contentView().bounds();
    const ui::Label& label = styleLabel(cell);
    gfx::Rect l = label.frame();
    switch (cell.style()) {
    case ui::TableViewCellStyle::Value2:
    case ui::TableViewCellStyle::Subtitle:
        // The label gives only the left edge, the top and the height; its own width is ignored, so
        // a short text does not narrow the control. With a content width of 320, a label at x 15
        // and an inset of 14, the control is 291 wide.
        return {l.x(), l.y(), content.width() - inset - l.x(), l.height()};
    case ui::TableViewCellStyle::Value1: {
        auto* detail = cell.detailTextLabel();
        // An empty detail label does not limit the value. With a label at x 15 and a gap of 6, a
        // detail label at x 250 gives a width of 229, while an empty one in a content width of 320
        // gives 299.
        double right = detail && !detail->text().empty() ? detail->frame().x() : content.width();
        return {l.x(), l.y(), right - detailGap - l.x(), l.height()};
    }
    case ui::TableViewCellStyle::Default:
        break;
    }
    return content.insetBy(inset, 0);
}

// Lays the cell out with the style's label hidden in the value's place, then puts the value there in the
// label's font.
template <typename Value> void layoutValue(ui::TableViewCell& cell, Value* value, double inset, double detailGap) {
    ui::Label& label = styleLabel(cell);
    if (value) {
        // The text goes in before the base layout so that the label is placed for the current
        // value. Whatever a caller wrote into this label is replaced; with Value2 that is the
        // detail label, and the text label stays visible as the caption.
        label.setText(value->text());
        label.setHidden(true);
    }
    // The qualified call bypasses virtual dispatch. A plain call would re-enter the cell's own
    // override, which calls this function again without end.
    cell.ui::TableViewCell::layoutSubviews();
    if (!value)
        return;
    // The label's font wins at each layout, so change the font on the label; one set on the
    // control does not last.
    value->setFont(label.font());
    value->setFrame(valueFrame(cell, inset, detailGap));
}

} // namespace

HVTableViewTextFieldCell::HVTableViewTextFieldCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    textLabel().setFont(gfx::Font::namedOrSystem("HelveticaNeue", 12));
    auto field = std::make_shared<ui::TextField>(contentView().bounds().insetBy(margin_, 0));
    field->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    field->setTextColor(gfx::Color::black());
    field->setBackgroundColor(gfx::Color::clear());
    field->clearButtonMode = ui::TextFieldViewMode::WhileEditing;
    contentView().addSubview(field);
    textField_ = field;
}

void HVTableViewTextFieldCell::setRequired(bool required) {
    if (required == required_)
        return;
    required_ = required;
    auto field = textField();
    if (!field)
        return;
    if (!required) {
        field->setRightView(nullptr);
        field->rightViewMode = ui::TextFieldViewMode::Never;
        return;
    }
    auto marker = std::make_shared<ui::Label>();
    marker->setText(fnd::localizedString("global_required"));
    marker->setFont(gfx::Font::namedOrSystem("HelveticaNeue-Bold", 12));
    marker->setTextColor(gfx::Color::rgb(1, 0, 0, 0.66));
    marker->setBackgroundColor(gfx::Color::clear());
    marker->sizeToFit();
    field->setRightView(marker);
    // The marker gives way during editing, which is when the clear button set up in the
    // constructor appears.
    field->rightViewMode = ui::TextFieldViewMode::UnlessEditing;
}

void HVTableViewTextFieldCell::layoutSubviews() {
    layoutValue(*this, textField().get(), margin_, 6);
}

HVTableViewTextViewCell::HVTableViewTextViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    textLabel().setFont(gfx::Font::namedOrSystem("HelveticaNeue", 12));
    auto view = std::make_shared<HVPlaceHolderTextView>(contentView().bounds().insetBy(2, 0));
    view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    view->setTextColor(gfx::Color::black());
    view->setBackgroundColor(gfx::Color::clear());
    contentView().addSubview(view);
    textView_ = view;
}

void HVTableViewTextViewCell::setEditing(bool editing, bool animated) {
    ui::TableViewCell::setEditing(editing, animated);
    if (auto view = textView())
        view->setEditable(editing);
}

void HVTableViewTextViewCell::layoutSubviews() {
    // The inset matches the constructor's initial frame, and a zero gap lets the text view reach
    // up to a detail label on the right.
    layoutValue(*this, textView().get(), 2, 0);
}
