/*
 * Builds and lays out a hint made of an arrow and a wrapping text, both black until a design
 * brings its own colour. make creates the two subviews and hands them to the view hierarchy, while
 * this view keeps only weak pointers to them, so the later steps check that they are still there.
 * setDesign ends by asking for a layout because all positions are derived from the size of the
 * arrow's image.
 */
#include "Modules/Notes/HVNoteEmptyView.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <algorithm>

HVNoteEmptyView::HVNoteEmptyView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::clear());
    // Touches go through the hint to whatever lies beneath it.
    setUserInteractionEnabled(false);
}

std::shared_ptr<HVNoteEmptyView> HVNoteEmptyView::make(const gfx::Rect& frame) {
    auto view = std::make_shared<HVNoteEmptyView>(frame);
    auto image = std::make_shared<ui::ImageView>(imageNamed("emptyArrow", gfx::Color::black()));
    image->setContentMode(ui::ContentMode::TopLeft);
    view->addSubview(image);
    view->imageView_ = image;
    auto label = std::make_shared<ui::Label>();
    label->setText(fnd::localizedString("empty_note_types"));
    label->setTextColor(gfx::Color::black());
    label->setBackgroundColor(gfx::Color::clear());
    label->setFont(gfx::Font::named("HelveticaNeue", 18).value_or(gfx::Font::system(18)));
    label->setNumberOfLines(0);
    label->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    view->addSubview(label);
    view->label_ = label;
    return view;
}

void HVNoteEmptyView::setDesign(const std::shared_ptr<HVDesign>& design) {
    if (!design)
        return;
    std::string text = design->contentTxtColor();
    std::optional<gfx::Color> tint;
    // A design without a colour still gets a new arrow, asked for without a tint, while the label
    // keeps the colour it has.
    if (!text.empty())
        tint = color(text);
    if (auto image = imageView())
        image->setImage(imageNamed("emptyArrow", tint));
    if (auto l = label(); l && tint)
        l->setTextColor(*tint);
    setNeedsLayout();
}

void HVNoteEmptyView::layoutSubviews() {
    ui::View::layoutSubviews();
    auto image = imageView();
    auto text = label();
    if (!image || !text)
        return;
    gfx::Rect b = bounds();
    gfx::Size natural = image->image() ? image->image()->size() : gfx::Size{};
    image->setFrame({0, (b.height() - natural.height) / 2, natural.width, natural.height});
    gfx::Size fit = text->sizeThatFits({b.width() - natural.width - 8, b.height() - 8});
    fit = {std::min(fit.width, b.width() - natural.width - 8), std::min(fit.height, b.height() - 8)};
    // In a view 360 high, an arrow of 60 spans 150 to 210. A text 44 high starts at 210; one 200
    // high would end at 410, so it starts at 160 instead.
    double below = image->frame().maxY();
    // Below the arrow's tip, unless the text would then run past the bottom of the view.
    double y = std::min(below, b.height() - fit.height);
    text->setFrame({natural.width + 4, y, fit.width, fit.height});
}
