/*
 * Builds a header's pictures and labels once, from the strings given at creation, and afterwards
 * only places and recolours them. The static height functions and layoutSubviews use the same
 * margins and the same text measurement, so the height a caller reserves fits the frames set
 * later; a margin changed in one must be changed in the other. Member references to the subviews
 * are weak and are locked before use. Colours come from the design, at creation and again when
 * setDesign brings another one.
 */
#include "Base/UI/HVHeaderView.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/UI/HVImageLoading.h"
#include "Platform/Graphics/Integral.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

namespace {

// A missing text and an empty one count alike: neither takes up height.
bool hasText(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// Measures with a throwaway label set up like the real ones (same font, word wrap, no line limit),
// so it also works before a header exists. Other wrapping settings here would make heights and
// frames disagree.
ui::Size textSize(const std::string& text, const gfx::Font& font, double width) {
    ui::Label label;
    label.setFont(font);
    label.setNumberOfLines(0);
    label.setLineBreakMode(gfx::LineBreakMode::WordWrap);
    label.setText(text);
    return label.sizeThatFits({width, 0});
}

} // namespace

HVHeaderView::HVHeaderView(const ui::Rect& frame, std::shared_ptr<HVDesign> design, std::string iconURL,
                           std::string backgroundURL, std::optional<std::string> title,
                           std::optional<std::string> subtitle)
    : ui::View(frame), design_(std::move(design)), iconURL_(std::move(iconURL)),
      backgroundURL_(std::move(backgroundURL)), title_(std::move(title)), subtitle_(std::move(subtitle)) {
    setBackgroundColor(gfx::Color::clear());
    auto content = std::make_shared<ui::View>();
    content->setBackgroundColor(gfx::Color::clear());
    addSubview(content);
    contentView_ = content;

    if (!iconURL_.empty()) {
        auto icon = std::make_shared<ui::ImageView>();
        icon->setContentMode(ui::ContentMode::ScaleAspectFill);
        icon->setBackgroundColor(gfx::Color::clear());
        addSubview(icon);
        iconImageView_ = icon;
        // The header is not owned yet while it is being made: its icon view reaches it as its superview.
        std::weak_ptr<ui::ImageView> weakIcon = icon;
        // The callback holds the icon weakly, so a load that outlives the header does not keep the
        // view alive and ends without effect.
        hv_setImageWithURL(icon, iconURL_, nullptr, [weakIcon](gfx::ImagePtr) {
            if (auto shown = weakIcon.lock())
                if (auto* header = shown->superviewPointer())
                    header->setNeedsLayout();
        });
    }

    if (!backgroundURL_.empty()) {
        auto background = std::make_shared<ui::ImageView>();
        background->setContentMode(ui::ContentMode::ScaleAspectFill);
        // Filling the band keeps the picture's proportions, so it can be larger than the view;
        // without clipping it would spill over the content below.
        background->setClipsToBounds(true);
        background->setBackgroundColor(gfx::Color::clear());
        addSubview(background);
        // It is added after the content view and the icon, so it has to be moved behind them.
        sendSubviewToBack(background.get());
        backgroundImageView_ = background;
        hv_setImageWithURL(background, backgroundURL_);
    }

    if (hasText(title_) || hasText(subtitle_)) {
        auto makeLabel = [&](const std::string& text, const gfx::Font& font) {
            auto label = std::make_shared<ui::Label>();
            label->setBackgroundColor(gfx::Color::clear());
            label->setFont(font);
            label->setText(text);
            label->setLineBreakMode(gfx::LineBreakMode::WordWrap);
            label->setNumberOfLines(0);
            if (design_ && !design_->headerTxtColor().empty())
                label->setTextColor(color(design_->headerTxtColor()));
            content->addSubview(label);
            return label;
        };
        if (title_)
            titleLabel_ = makeLabel(*title_, titleFont());
        if (subtitle_)
            subtitleLabel_ = makeLabel(*subtitle_, subtitleFont());
    }
    // Comes after the labels are made, because it reaches them through titleLabel_ and
    // subtitleLabel_.
    applyDesign();
}

gfx::Font HVHeaderView::titleFont() {
    return gfx::Font::named("HelveticaNeue", 18).value_or(gfx::Font::system(18));
}

gfx::Font HVHeaderView::subtitleFont() {
    return gfx::Font::named("HelveticaNeue-Bold", 14).value_or(gfx::Font::boldSystem(14));
}

// For a width of 320 the text gets 320 - 80 - 8 = 232 with an icon and 304 without. A title 22
// high and a subtitle 17 high give 8 + 22 + 8 + 17 + 8 + 8 = 71, so with an icon its 80 wins.
double HVHeaderView::contentHeightContrainedToWidth(double width, const std::string& iconURL,
                                                    const std::optional<std::string>& title,
                                                    const std::optional<std::string>& subtitle) {
    double icon = iconURL.empty() ? 0 : iconContentHeight;
    double textWidth = width - (icon != 0 ? 80 : 8) - 8;
    bool anyText = hasText(title) || hasText(subtitle);
    double height = anyText ? 8 : 0;
    if (hasText(title))
        height += textSize(*title, titleFont(), textWidth).height + 8;
    if (hasText(subtitle))
        height += textSize(*subtitle, subtitleFont(), textWidth).height + 8;
    if (anyText)
        height += 8;
    return std::max(icon, height);
}

double HVHeaderView::heightConstrainedToWidth(double width, const std::string& iconURL,
                                              const std::string& backgroundURL,
                                              const std::optional<std::string>& title,
                                              const std::optional<std::string>& subtitle) {
    return (backgroundURL.empty() ? 0 : backgroundHeight) +
           contentHeightContrainedToWidth(width, iconURL, title, subtitle);
}

// The offered height is ignored; only the width decides.
ui::Size HVHeaderView::sizeThatFits(ui::Size size) const {
    return {size.width, heightConstrainedToWidth(size.width, iconURL_, backgroundURL_, title_, subtitle_)};
}

// Compares pointers, so a design changed in place needs a direct call of applyDesign. Setting none
// keeps the colours shown.
void HVHeaderView::setDesign(std::shared_ptr<HVDesign> design) {
    if (design == design_)
        return;
    design_ = std::move(design);
    if (design_)
        applyDesign();
}

gfx::Color HVHeaderView::defaultBackgroundColor() const {
    if (design_ && !design_->headerBgColor().empty())
        return colorMiddle(design_->headerBgColor()).withAlpha(0.98);
    return gfx::Color::clear();
}

// The background is set in every case, to clear when the design names none, while an empty text
// colour leaves the labels as they are.
void HVHeaderView::applyDesign() {
    setBackgroundColor(defaultBackgroundColor());
    if (!design_ || design_->headerTxtColor().empty())
        return;
    gfx::Color text = color(design_->headerTxtColor());
    if (auto label = titleLabel_.lock())
        label->setTextColor(text);
    if (auto label = subtitleLabel_.lock())
        label->setTextColor(text);
}

void HVHeaderView::layoutSubviews() {
    ui::View::layoutSubviews();
    double width = bounds().width();
    double top = 0;
    if (auto background = backgroundImageView_.lock()) {
        background->setFrame(gfx::integral({0, 0, width, backgroundHeight}));
        top = background->frame().height();
    }
    double x = 8;
    if (auto icon = iconImageView_.lock()) {
        icon->setFrame(gfx::integral({8, top + 8, iconSize, iconSize}));
        // 64 + 16 = 80, the same left margin that contentHeightContrainedToWidth takes off for an
        // icon.
        x = icon->frame().width() + 16;
    }
    // The labels are subviews of this view, so their y starts at 8 without `top`; the icon sits in
    // the header itself and has to add it.
    if (auto content = contentView_.lock())
        content->setFrame(gfx::integral(
            {0, top, width, contentHeightContrainedToWidth(width, iconURL_, title_, subtitle_)}));
    double textWidth = width - x - 8;
    double subtitleY = 8;
    if (auto label = titleLabel_.lock()) {
        ui::Size size = textSize(label->text(), titleFont(), textWidth);
        label->setFrame(gfx::integral({x, 8, size.width, size.height}));
        // Measured from the title's rounded frame, so the gap of 8 holds after rounding.
        subtitleY = label->frame().maxY() + 8;
    }
    if (auto label = subtitleLabel_.lock()) {
        ui::Size size = textSize(label->text(), subtitleFont(), textWidth);
        label->setFrame(gfx::integral({x, subtitleY, size.width, size.height}));
    }
}
