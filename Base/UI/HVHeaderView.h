// The band at the top of a detail screen: a background picture across the width, a square icon, a title and
// a subtitle wrapped over as many lines as they need in the design's colours, and a content view for the
// screen's own buttons. It knows its height for a width, so a table can size it before it exists.
#pragma once

#include "Platform/Graphics/Font.h"
#include "Platform/UI/View.h"

#include <memory>
#include <optional>
#include <string>

class HVDesign;
namespace ui {
class ImageView;
class Label;
} // namespace ui

class HVHeaderView : public ui::View {
public:
    // Addresses are empty for none; texts are none or a text (an empty title with a subtitle still gets
    // its label).
    HVHeaderView(const ui::Rect& frame, std::shared_ptr<HVDesign> design, std::string iconURL,
                 std::string backgroundURL, std::optional<std::string> title,
                 std::optional<std::string> subtitle);

    static constexpr double backgroundHeight = 150;
    static constexpr double iconSize = 64;
    static constexpr double iconContentHeight = 80;
    static gfx::Font titleFont();
    static gfx::Font subtitleFont();
    // The height of the band below the background picture.
    static double contentHeightContrainedToWidth(double width, const std::string& iconURL,
                                                 const std::optional<std::string>& title,
                                                 const std::optional<std::string>& subtitle);
    // The whole header's height.
    static double heightConstrainedToWidth(double width, const std::string& iconURL,
                                           const std::string& backgroundURL,
                                           const std::optional<std::string>& title,
                                           const std::optional<std::string>& subtitle);

    const std::shared_ptr<HVDesign>& design() const { return design_; }
    // Stores a design that differs and applies it unless it is none.
    void setDesign(std::shared_ptr<HVDesign> design);
    // Background colour and text colours of the design.
    void applyDesign();
    gfx::Color defaultBackgroundColor() const;

    // The setters only store: the views are built once, at creation.
    const std::string& iconURL() const { return iconURL_; }
    void setIconURL(std::string url) { iconURL_ = std::move(url); }
    const std::string& backgroundURL() const { return backgroundURL_; }
    void setBackgroundURL(std::string url) { backgroundURL_ = std::move(url); }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    const std::optional<std::string>& subtitle() const { return subtitle_; }
    void setSubtitle(std::optional<std::string> subtitle) { subtitle_ = std::move(subtitle); }

    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::Label> subtitleLabel() const { return subtitleLabel_.lock(); }
    std::shared_ptr<ui::ImageView> iconImageView() const { return iconImageView_.lock(); }
    std::shared_ptr<ui::ImageView> backgroundImageView() const { return backgroundImageView_.lock(); }
    std::shared_ptr<ui::View> contentView() const { return contentView_.lock(); }

    ui::Size sizeThatFits(ui::Size size) const override;
    void layoutSubviews() override;
    std::string className() const override { return "HVHeaderView"; }

private:

    std::shared_ptr<HVDesign> design_;
    std::string iconURL_, backgroundURL_;
    std::optional<std::string> title_, subtitle_;
    std::weak_ptr<ui::Label> titleLabel_, subtitleLabel_;
    std::weak_ptr<ui::ImageView> iconImageView_, backgroundImageView_;
    std::weak_ptr<ui::View> contentView_;
};
