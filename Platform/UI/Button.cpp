/*
 * Implements a push button built from an image view and a label, with titles, colours, images and
 * backgrounds kept in maps keyed by control state. Setters and state changes lead to refresh(),
 * which resolves the entries for the current state and pushes them into the two subviews. Layout
 * then places the subviews with imageRectForContentRect() and titleRectForContentRect(), which
 * share their measuring helpers so that the two rectangles fit together. Background images and the
 * shapes of the built-in types are not subviews; drawRect() paints them.
 */
#include "Platform/UI/Button.h"

#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Path.h"
#include "Platform/UI/ImageView.h"

#include <cmath>

namespace ui {

namespace {

// Returns a pointer into the map, valid only while that entry exists, or null when no candidate
// has an entry. Callers turn null into their own default: an empty string, white or no image.
template <typename Map> auto lookup(const Map& map, ControlStates state) -> const typename Map::mapped_type* {
    // The exact state, then highlighted or selected alone, then normal.
    for (ControlStates s : {state, state & ControlStateDisabled, state & ControlStateSelected,
                            state & ControlStateHighlighted, ControlStates(ControlStateNormal)}) {
        if (auto it = map.find(s); it != map.end())
            return &it->second;
    }
    return nullptr;
}

// The kinds that draw their own glyph (info, disclosure, add), and its side.
constexpr double ButtonGlyphSize = 22;
// Used for the initial frame, the accessibility label and the minimum size. A new glyph type must
// be added here and also needs its own case in drawRect().
bool drawsOwnGlyph(ButtonType type) {
    return type == ButtonType::InfoLight || type == ButtonType::InfoDark ||
           type == ButtonType::DetailDisclosure || type == ButtonType::ContactAdd;
}

} // namespace

Button::Button(ButtonType type) : type_(type) {
    // Both subviews must exist before refresh() at the end, which writes to them without checking
    // for null.
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(type == ButtonType::Custom ? gfx::Font::boldSystem(15) : gfx::Font::system(15));
    titleLabel_->setLineBreakMode(gfx::LineBreakMode::TruncatingMiddle);
    imageView_ = std::make_shared<ImageView>();
    addSubview(imageView_);
    addSubview(titleLabel_);
    // The colours go straight into the map, not through setTitleColor(), so the button refreshes
    // once when all is in place.
    if (type == ButtonType::Custom)
        titleColors_[ControlStateNormal] = Color::white();
    else
        titleColors_[ControlStateNormal] = tintColor();
    titleColors_[ControlStateDisabled] = Color::rgb(0.55, 0.55, 0.55);
    if (drawsOwnGlyph(type)) {
        setAccessibilityLabel(type == ButtonType::ContactAdd ? "Add" : "More Info");
        setFrame({0, 0, ButtonGlyphSize, ButtonGlyphSize});
    }
    refresh();
}

void Button::setTitle(std::string title, ControlStates state) {
    // An empty title is stored, not erased. Setting "" for the exact current state therefore hides
    // the label instead of falling back to the normal title.
    titles_[state] = std::move(title);
    refresh();
}

std::string Button::titleForState(ControlStates state) const {
    auto* t = lookup(titles_, state);
    return t ? *t : std::string();
}

void Button::setTitleColor(std::optional<Color> color, ControlStates state) {
    if (color)
        titleColors_[state] = *color;
    else
        titleColors_.erase(state);
    refresh();
}

Color Button::titleColorForState(ControlStates state) const {
    auto* c = lookup(titleColors_, state);
    return c ? *c : Color::white();
}

void Button::setImage(gfx::ImagePtr image, ControlStates state) {
    if (image)
        images_[state] = std::move(image);
    else
        images_.erase(state);
    refresh();
}

gfx::ImagePtr Button::imageForState(ControlStates state) const {
    auto* i = lookup(images_, state);
    return i ? *i : nullptr;
}

void Button::setBackgroundImage(gfx::ImagePtr image, ControlStates state) {
    if (image)
        backgrounds_[state] = std::move(image);
    else
        backgrounds_.erase(state);
    // The background is painted by drawRect() and does not move the subviews, so a redraw is
    // enough. sizeThatFits() does count it, but the frame is not changed here.
    setNeedsDisplay();
}

gfx::ImagePtr Button::backgroundImageForState(ControlStates state) const {
    auto* i = lookup(backgrounds_, state);
    return i ? *i : nullptr;
}

void Button::setContentEdgeInsets(EdgeInsets insets) {
    // Insets matter only when rectangles are computed, so these three setters ask for layout
    // without a refresh.
    contentInsets_ = insets;
    setNeedsLayout();
}
void Button::setTitleEdgeInsets(EdgeInsets insets) {
    titleInsets_ = insets;
    setNeedsLayout();
}
void Button::setImageEdgeInsets(EdgeInsets insets) {
    imageInsets_ = insets;
    setNeedsLayout();
}

void Button::stateChanged() {
    Control::stateChanged();
    refresh();
}

void Button::refresh() {
    // Reads the state once so that title, colour and image all belong to the same state.
    ControlStates s = state();
    titleLabel_->setText(titleForState(s));
    Color color = titleColorForState(s);
    // System buttons dim their title while pressed.
    if (type_ != ButtonType::Custom && (s & ControlStateHighlighted) &&
        !lookup(titleColors_, ControlStateHighlighted))
        color = color.withAlpha(color.alpha() * 0.3);
    titleLabel_->setTextColor(color);
    titleLabel_->setHidden(titleLabel_->text().empty());
    auto image = imageForState(s);
    imageView_->setImage(image);
    imageView_->setHidden(!image);
    // Set on each refresh, so the image returns to full opacity once the press ends.
    imageView_->setAlpha(
        type_ == ButtonType::Custom && adjustsImageWhenHighlighted && (s & ControlStateHighlighted) ? 0.6
                                                                                                    : 1);
    // New text or a new image can change the subviews' sizes, and drawRect() also depends on the
    // state, so both passes are requested.
    setNeedsLayout();
    setNeedsDisplay();
}

Size Button::titleSize() const {
    // Measures the text last pushed by refresh(), while imageSize() looks up the current state's
    // image directly.
    if (titleLabel_->text().empty())
        return {};
    return titleLabel_->sizeThatFits({0, 0});
}

Size Button::imageSize() const {
    auto image = imageForState(state());
    return image ? image->size() : Size{};
}

Point Button::alignedOrigin(Size size, const Rect& in) const {
    // Fill is placed like Center here. A 30 x 20 size centred in a 100 x 44 rectangle at the
    // origin lands at (35, 12); a size larger than the rectangle gets an origin before its edge.
    double x = in.x(), y = in.y();
    switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Center:
    case ContentHorizontalAlignment::Fill:
        x = in.x() + (in.width() - size.width) / 2;
        break;
    case ContentHorizontalAlignment::Left:
        break;
    case ContentHorizontalAlignment::Right:
        x = in.maxX() - size.width;
        break;
    }
    switch (contentVerticalAlignment()) {
    case ContentVerticalAlignment::Center:
    case ContentVerticalAlignment::Fill:
        y = in.y() + (in.height() - size.height) / 2;
        break;
    case ContentVerticalAlignment::Top:
        break;
    case ContentVerticalAlignment::Bottom:
        y = in.maxY() - size.height;
        break;
    }
    return {std::round(x), std::round(y)};
}

// Image and title sit side by side, image first, the pair aligned as a whole in the content rectangle.
Size Button::shownImageSize(const Rect& content) const {
    Size image = imageSize();
    // An image larger than the button shrinks to fit it, keeping its proportions.
    if (image.isEmpty() || content.isEmpty() || (image.width <= content.width() && image.height <= content.height()))
        return image;
    // The smaller ratio makes both sides fit: 100 x 50 in 60 x 40 gives min(0.6, 0.8) = 0.6, so 60
    // x 30. The early return above also keeps empty sizes out of these divisions.
    double scale = std::min(content.width() / image.width, content.height() / image.height);
    return {image.width * scale, image.height * scale};
}

double Button::shownTitleWidth(const Rect& content, Size image) const {
    // The title's insets take their room beside the title, not out of it, as long as the button has room.
    double room = content.width() - image.width - titleInsets_.left - titleInsets_.right;
    // With content 100 wide, an image of 20 and insets of 5 and 5, the room is 70: a 90 wide title
    // is cut to 70 and a 40 wide one keeps 40. Negative room counts as 0.
    return std::min(titleSize().width, std::max(0.0, room));
}

Rect Button::imageRectForContentRect(const Rect& content) const {
    Size image = shownImageSize(content);
    if (image.isEmpty())
        return {};
    double titleWidth = titleSize().isEmpty() ? 0 : shownTitleWidth(content, image) + titleInsets_.left + titleInsets_.right;
    // The pair decides x and the image alone decides y. In 200 x 44 centred content, a 20 x 20
    // image and a 60 wide title with a left inset of 10 make a pair of 90, so the image sits at
    // (55, 12).
    Point origin = alignedOrigin({image.width + titleWidth, image.height}, content);
    return imageInsets_.apply({origin.x, alignedOrigin(image, content).y, image.width, image.height});
}

Rect Button::titleRectForContentRect(const Rect& content) const {
    Size image = shownImageSize(content), title = titleSize();
    if (title.isEmpty())
        return {};
    // Must match the width used in imageRectForContentRect(), or image and title would be aligned
    // as different pairs and overlap or drift apart.
    double width = shownTitleWidth(content, image) + titleInsets_.left + titleInsets_.right;
    Point origin = alignedOrigin({image.width + width, title.height}, content);
    Rect rect{origin.x + image.width, alignedOrigin(title, content).y, width, title.height};
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill)
        rect = {content.x() + image.width, rect.y(), content.width() - image.width, rect.height()};
    // Takes back the inset room added to the width above. In the 200 wide example the slot starts
    // at 75 and is 70 wide, and the left inset of 10 leaves the text at 85 with its full 60.
    rect = titleInsets_.apply(rect);
    // A title of several lines wraps at the width it gets and is as tall as its lines ("Add to my visit" on
    // two lines rather than "Add to my" on one), placed as the single line was.
    if (titleLabel_->numberOfLines() != 1 && rect.width() > 0 && title.width > rect.width()) {
        double height = titleLabel_->sizeThatFits({rect.width(), 0}).height;
        // The extra height is shared out by alignment. Going from 18 to 36 points moves a centred
        // title up by 9 and a bottom-aligned one by 18, while a top-aligned one grows downwards
        // only.
        double shift = height - rect.height();
        if (contentVerticalAlignment() == ContentVerticalAlignment::Top)
            shift = 0;
        else if (contentVerticalAlignment() != ContentVerticalAlignment::Bottom)
            shift = std::round(shift / 2);
        rect = {rect.x(), rect.y() - shift, rect.width(), height};
    }
    return rect;
}

Size Button::sizeThatFits(Size) const {
    // The proposed size is ignored, and title and image insets are not counted. A Custom button
    // with a 20 x 20 image, a 50 x 18 title and content insets of 8 on each side gives 86 x 36.
    Size image = imageSize(), title = titleSize();
    double width = image.width + title.width + contentInsets_.left + contentInsets_.right;
    double height = std::max(image.height, title.height) + contentInsets_.top + contentInsets_.bottom;
    // The background acts as a minimum size and is not added to the content.
    if (auto background = backgroundImageForState(state())) {
        width = std::max(width, background->size().width);
        height = std::max(height, background->size().height);
    }
    // A glyph button is at least as large as its glyph, with no title or image.
    if (drawsOwnGlyph(type_)) {
        width = std::max(width, ButtonGlyphSize);
        height = std::max(height, ButtonGlyphSize);
    }
    // Types other than Custom are at least 30 high, so a bare info button fits to 22 x 30.
    return {std::ceil(width), std::ceil(std::max(height, type_ == ButtonType::Custom ? 0.0 : 30.0))};
}

void Button::layoutSubviews() {
    Control::layoutSubviews();
    // Both rectangles are computed from the same content area, after the content insets are taken
    // off the bounds.
    Rect content = contentInsets_.apply(bounds());
    imageView_->setFrame(imageRectForContentRect(content));
    Rect title = titleRectForContentRect(content);
    titleLabel_->setFrame(title);
}

void Button::drawRect(gfx::Context& context, const Rect&) {
    // A background image is drawn to the full bounds and replaces the type's own shape altogether.
    if (auto background = backgroundImageForState(state())) {
        context.drawImage(*background, bounds());
        return;
    }
    Rect b = bounds();
    Color tint = tintColor();
    switch (type_) {
    case ButtonType::InfoLight:
    case ButtonType::InfoDark:
    case ButtonType::DetailDisclosure: {
        // The inset leaves a circle 18 across; with its 1.5 line it spans 19.5 and so stays inside
        // the 22 point glyph.
        Rect circle = Rect{b.midX() - 10, b.midY() - 10, 20, 20}.insetBy(1, 1);
        context.setStrokeColor(type_ == ButtonType::InfoLight ? Color::white() : tint);
        context.setLineWidth(1.5);
        context.strokeEllipse(circle);
        context.setFillColor(type_ == ButtonType::InfoLight ? Color::white() : tint);
        // The stem and, above it, the dot of the "i". With the centre at y = 11 the stem runs from
        // 9 to 16 and the dot from 5 to 7.5.
        context.fillRect({b.midX() - 1, b.midY() - 2, 2, 7});
        context.fillEllipse({b.midX() - 1.25, b.midY() - 6, 2.5, 2.5});
        break;
    }
    case ButtonType::ContactAdd: {
        Rect circle = Rect{b.midX() - 10, b.midY() - 10, 20, 20}.insetBy(1, 1);
        context.setStrokeColor(tint);
        context.setLineWidth(1.5);
        context.strokeEllipse(circle);
        context.strokeLine({b.midX() - 5, b.midY()}, {b.midX() + 5, b.midY()});
        context.strokeLine({b.midX(), b.midY() - 5}, {b.midX(), b.midY() + 5});
        break;
    }
    case ButtonType::RoundedRect: {
        context.setFillColor(isHighlighted() ? Color::rgb(0.85, 0.85, 0.85) : Color::white());
        // Half a point of inset keeps the outer edge of the 1 point outline on the bounds, where
        // it would otherwise be cut in half.
        auto path = gfx::Path::roundedRect(b.insetBy(0.5, 0.5), 6);
        context.fill(path);
        context.setStrokeColor(Color::rgb(0.7, 0.7, 0.7));
        context.setLineWidth(1);
        context.stroke(path);
        break;
    }
    // The remaining types paint nothing themselves and show only their subviews.
    default:
        break;
    }
}

} // namespace ui
