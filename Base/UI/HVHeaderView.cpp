#include "Base/UI/HVHeaderView.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/UI/HVImageLoading.h"
#include "Platform/Graphics/Integral.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

namespace {

bool hasText(const std::optional<std::string>& text) {
    return text && !text->empty();
}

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
    : ui::View(frame), m_design(std::move(design)), m_iconURL(std::move(iconURL)),
      m_backgroundURL(std::move(backgroundURL)), m_title(std::move(title)), m_subtitle(std::move(subtitle)) {
    setBackgroundColor(gfx::Color::clear());
    auto content = std::make_shared<ui::View>();
    content->setBackgroundColor(gfx::Color::clear());
    addSubview(content);
    m_contentView = content;

    if (!m_iconURL.empty()) {
        auto icon = std::make_shared<ui::ImageView>();
        icon->setContentMode(ui::ContentMode::ScaleAspectFill);
        icon->setBackgroundColor(gfx::Color::clear());
        addSubview(icon);
        m_iconImageView = icon;
        // The header is not owned yet while it is being made: its icon view reaches it as its superview.
        std::weak_ptr<ui::ImageView> weakIcon = icon;
        hv_setImageWithURL(icon, m_iconURL, nullptr, [weakIcon](gfx::ImagePtr) {
            if (auto shown = weakIcon.lock())
                if (auto* header = shown->superviewPointer())
                    header->setNeedsLayout();
        });
    }

    if (!m_backgroundURL.empty()) {
        auto background = std::make_shared<ui::ImageView>();
        background->setContentMode(ui::ContentMode::ScaleAspectFill);
        background->setClipsToBounds(true);
        background->setBackgroundColor(gfx::Color::clear());
        addSubview(background);
        sendSubviewToBack(background.get());
        m_backgroundImageView = background;
        hv_setImageWithURL(background, m_backgroundURL);
    }

    if (hasText(m_title) || hasText(m_subtitle)) {
        auto makeLabel = [&](const std::string& text, const gfx::Font& font) {
            auto label = std::make_shared<ui::Label>();
            label->setBackgroundColor(gfx::Color::clear());
            label->setFont(font);
            label->setText(text);
            label->setLineBreakMode(gfx::LineBreakMode::WordWrap);
            label->setNumberOfLines(0);
            if (m_design && !m_design->headerTxtColor().empty())
                label->setTextColor(color(m_design->headerTxtColor()));
            content->addSubview(label);
            return label;
        };
        if (m_title)
            m_titleLabel = makeLabel(*m_title, titleFont());
        if (m_subtitle)
            m_subtitleLabel = makeLabel(*m_subtitle, subtitleFont());
    }
    applyDesign();
}

gfx::Font HVHeaderView::titleFont() {
    return gfx::Font::named("HelveticaNeue", 18).value_or(gfx::Font::system(18));
}

gfx::Font HVHeaderView::subtitleFont() {
    return gfx::Font::named("HelveticaNeue-Bold", 14).value_or(gfx::Font::boldSystem(14));
}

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

ui::Size HVHeaderView::sizeThatFits(ui::Size size) const {
    return {size.width, heightConstrainedToWidth(size.width, m_iconURL, m_backgroundURL, m_title, m_subtitle)};
}

void HVHeaderView::setDesign(std::shared_ptr<HVDesign> design) {
    if (design == m_design)
        return;
    m_design = std::move(design);
    if (m_design)
        applyDesign();
}

gfx::Color HVHeaderView::defaultBackgroundColor() const {
    if (m_design && !m_design->headerBgColor().empty())
        return colorMiddle(m_design->headerBgColor()).withAlpha(0.98);
    return gfx::Color::clear();
}

void HVHeaderView::applyDesign() {
    setBackgroundColor(defaultBackgroundColor());
    if (!m_design || m_design->headerTxtColor().empty())
        return;
    gfx::Color text = color(m_design->headerTxtColor());
    if (auto label = m_titleLabel.lock())
        label->setTextColor(text);
    if (auto label = m_subtitleLabel.lock())
        label->setTextColor(text);
}

void HVHeaderView::layoutSubviews() {
    ui::View::layoutSubviews();
    double width = bounds().width();
    double top = 0;
    if (auto background = m_backgroundImageView.lock()) {
        background->setFrame(gfx::integral({0, 0, width, backgroundHeight}));
        top = background->frame().height();
    }
    double x = 8;
    if (auto icon = m_iconImageView.lock()) {
        icon->setFrame(gfx::integral({8, top + 8, iconSize, iconSize}));
        x = icon->frame().width() + 16;
    }
    if (auto content = m_contentView.lock())
        content->setFrame(gfx::integral(
            {0, top, width, contentHeightContrainedToWidth(width, m_iconURL, m_title, m_subtitle)}));
    double textWidth = width - x - 8;
    double subtitleY = 8;
    if (auto label = m_titleLabel.lock()) {
        ui::Size size = textSize(label->text(), titleFont(), textWidth);
        label->setFrame(gfx::integral({x, 8, size.width, size.height}));
        subtitleY = label->frame().maxY() + 8;
    }
    if (auto label = m_subtitleLabel.lock()) {
        ui::Size size = textSize(label->text(), subtitleFont(), textWidth);
        label->setFrame(gfx::integral({x, subtitleY, size.width, size.height}));
    }
}
