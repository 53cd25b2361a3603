// One row of a detail screen's table: a type (which gives its icon and what a tap on its link does), a
// text, an icon, and an action: a link guarded by what this device can open, or a block that makes the next
// screen. The generic entity screens derive their own rows from it.
#pragma once

#include "Platform/Graphics/Color.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace gfx {
class Image;
}
namespace ui {
class ViewController;
}

enum HVTableViewRowType : std::int32_t {
    HVTableViewRowTypeText = 0,
    HVTableViewRowTypeAddress = 1,
    HVTableViewRowTypePhone = 2,
    HVTableViewRowTypeWeb = 3,
    HVTableViewRowTypeEmail = 4,
    HVTableViewRowTypeFax = 5,
    HVTableViewRowTypeContactName = 6,
    HVTableViewRowTypeContactFunction = 7,
    HVTableViewRowTypeFile = 8,
    HVTableViewRowTypePictures = 9,
    HVTableViewRowTypeHTML = 10,
    HVTableViewRowTypeTags = 11,
    HVTableViewRowTypeGallery = 12,
    HVTableViewRowTypeContactPhone = 13,
    HVTableViewRowTypeContactEmail = 14,
    // Web views and rows of a screen's own start here.
    HVTableViewRowTypeWebView = 15,
};

class HVTableViewRow {
public:
    using ImagePtr = std::shared_ptr<gfx::Image>;
    // What a row without link does: the next screen, or none.
    using Block = std::function<std::shared_ptr<ui::ViewController>()>;

    // Type 0, no colour, no icon.
    HVTableViewRow() = default;
    // The type's icon tinted light grey.
    explicit HVTableViewRow(std::int32_t type);
    // The type's icon tinted with the colour, or in its own colours without one.
    HVTableViewRow(std::int32_t type, std::optional<gfx::Color> color);
    virtual ~HVTableViewRow() = default;

    // The named image of a type's icon, or null for a type without one.
    static const char* iconNameForType(std::int32_t type);
    // The light grey of the icons.
    static gfx::Color defaultIconColor();

    std::int32_t type() const { return type_; }
    void setType(std::int32_t type) { type_ = type; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr image) { image_ = std::move(image); }
    // A remote picture the screen loads into the row instead of the image.
    const std::string& imageToLoad() const { return imageToLoad_; }
    void setImageToLoad(std::string url) { imageToLoad_ = std::move(url); }
    // The link a tap opens; empty for none.
    const std::string& url() const { return url_; }
    // Keeps the link only when the row can use it: in kiosk mode address, phone and mail rows keep none;
    // otherwise address and phone rows keep one the system can open, mail rows one when this device can send
    // mail; other rows keep any. A refused link leaves the row as it was.
    void setUrl(const std::string& url);
    const std::optional<gfx::Color>& color() const { return color_; }
    void setColor(std::optional<gfx::Color> color) { color_ = std::move(color); }
    std::int64_t indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(std::int64_t level) { indentationLevel_ = level; }
    double indentationWidth() const { return indentationWidth_; }
    void setIndentationWidth(double width) { indentationWidth_ = width; }
    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }

private:
    std::int32_t type_ = 0;
    std::string title_;
    ImagePtr image_;
    std::string imageToLoad_;
    std::string url_;
    std::optional<gfx::Color> color_;
    std::int64_t indentationLevel_ = 0;
    double indentationWidth_ = 10;
    Block block_;
};
