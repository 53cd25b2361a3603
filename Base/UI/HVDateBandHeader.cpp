/*
 * Assembles a table header from a title view and a date band stacked in one container. The title
 * view's measured height sets where the band starts, and the band's lower edge sets the
 * container's height, so the pieces are built from top to bottom. All three are returned, so the
 * caller can reach the parts as well as the whole.
 */
#include "Base/UI/HVDateBandHeader.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/UI/HVHeaderView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

HVDateBandHeader makeDateBandHeader(double width, const std::shared_ptr<HVDesign>& design,
                                    const std::optional<std::string>& title,
                                    const std::optional<std::string>& subtitle, std::string day, std::string range) {
    // Measured with the same texts and width as the view below; if the two calls differ, the band
    // overlaps the title or leaves a gap.
    const double height = HVHeaderView::heightConstrainedToWidth(width, "", "", title, subtitle);
    auto header = std::make_shared<HVHeaderView>(ui::Rect{0, 0, width, height}, design, "", "", title, subtitle);
    header->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);

    auto band = std::make_shared<ui::View>(ui::Rect{0, height, width, 27});
    band->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    std::optional<gfx::Color> textColor;
    // Background and text colour are independent: a design may give either one, and an empty value
    // leaves the default look of that part.
    if (design && !design->headerBgColor().empty())
        band->setBackgroundColor(colorMiddle(design->headerBgColor()));
    if (design && !design->headerTxtColor().empty())
        textColor = color(design->headerTxtColor());
    // Labels drawn as buttons for their picture beside the text; they take no touches.
    auto bandButton = [&](const char* imageName, ui::Rect frame, unsigned autoresizing,
                          ui::ContentHorizontalAlignment alignment, std::string text) {
        auto button = ui::Button::make(ui::ButtonType::Custom);
        button->setFrame(frame);
        button->setUserInteractionEnabled(false);
        button->titleLabel().setFont(gfx::Font::namedOrSystem("HelveticaNeue-Medium", 12));
        button->imageView().setContentMode(ui::ContentMode::ScaleAspectFit);
        // The tint is blended into the picture itself, so it has to happen before the picture is
        // set on the button.
        auto image = imageNamed(imageName);
        if (textColor)
            image = blendWithColorIgnoreAlpha(image, *textColor);
        button->setImage(image);
        button->setAutoresizingMask(autoresizing);
        button->setContentHorizontalAlignment(alignment);
        button->setTitle(std::move(text));
        if (textColor)
            button->setTitleColor(*textColor);
        // The picture's name doubles as the accessibility label, so renaming a picture changes
        // that too.
        button->setAccessibilityLabel(imageName);
        band->addSubview(button);
        return button;
    };
    // Each half keeps 6 points from its outer edge: at 320 the day runs from 6 to 160 and the hour
    // from 160 to 314.
    const double W = width;
    auto dayButton = bandButton("day", {6, 6, W / 2 - 6, 15},
                                ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleRightMargin |
                                    ui::Autoresizing::FlexibleTopMargin,
                                ui::ContentHorizontalAlignment::Left, std::move(day));
    dayButton->setTitleEdgeInsets({0, 2, 0, 0});
    auto timeButton = bandButton("hour", {W / 2, 6, W / 2 - 6, 15},
                                 ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleWidth |
                                     ui::Autoresizing::FlexibleTopMargin,
                                 ui::ContentHorizontalAlignment::Right, std::move(range));
    timeButton->setImageEdgeInsets({0, 0, 0, 2});

    // With a title view 60 high the band ends at 87 and the container is 104 high.
    auto container = std::make_shared<ui::View>(ui::Rect{0, 0, width, band->frame().maxY() + 17});
    container->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    container->addSubview(header);
    container->addSubview(band);
    return {container, header, band};
}
