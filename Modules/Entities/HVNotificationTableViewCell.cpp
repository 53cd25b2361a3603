/*
 * Builds a row whose title shares its line with a small button at the right, and works out how
 * high the row must be for its whole message. Layout runs after the base class has placed the
 * labels and adjusts their widths. estimatedHeight() measures against the content view's current
 * width, so the cell needs its frame and a layout pass first.
 */
#include "Modules/Entities/HVNotificationTableViewCell.h"

#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"

#include <cmath>
#include <limits>

HVNotificationTableViewCell::HVNotificationTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : HVTableViewCell(style, std::move(reuseIdentifier)) {
    auto button = ui::Button::make(ui::ButtonType::Custom);
    // Touches go through to the row, so a tap on the button's text still selects it.
    button->setUserInteractionEnabled(false);
    // Taken before the title turns bold below, so the button keeps the label's earlier font.
    button->titleLabel().setFont(textLabel().font());
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    button->setContentVerticalAlignment(ui::ContentVerticalAlignment::Top);
    button->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleWidth |
                                ui::Autoresizing::FlexibleBottomMargin);
    contentView().addSubview(button);
    // The content view owns the button; this reference is weak, hence the null check in
    // layoutSubviews().
    offsetButton_ = button;
    textLabel().setFont(gfx::Font::boldSystem(14));
}

double HVNotificationTableViewCell::estimatedHeight() {
    const double huge = std::numeric_limits<double>::max() / 4;
    double title = textLabel().font().lineHeight();
    double width = contentView().bounds().width() - 28;
    double message = 0;
    if (auto* detail = detailTextLabel(); detail && !detail->text().empty()) {
        ui::Label measure(gfx::Rect{0, 0, width, huge});
        measure.setFont(detail->font());
        measure.setNumberOfLines(0);
        measure.setLineBreakMode(gfx::LineBreakMode::WordWrap);
        measure.setText(detail->text());
        message = measure.sizeThatFits({width, huge}).height;
    }
    // With a title line of 17 and a message of 34 the row is 71 high; without a message it is 37.
    return title + 20 + message;
}

void HVNotificationTableViewCell::layoutSubviews() {
    HVTableViewCell::layoutSubviews();
    auto button = offsetButton();
    if (!button)
        return;
    gfx::Rect content = contentView().bounds();
    gfx::Size fitting = button->sizeThatFits({});
    button->setFrame({std::round(content.width() - fitting.width - 16), 4, std::round(fitting.width),
                      std::round(content.height() - 8)});
    gfx::Rect title = textLabel().frame();
    textLabel().setFrame({title.x(), title.y(), content.width() - title.x() - fitting.width, title.height()});
    if (auto* detail = detailTextLabel()) {
        gfx::Rect frame = detail->frame();
        detail->setFrame({frame.x(), frame.y(), content.width() - frame.x() - 16, frame.height()});
    }
}
