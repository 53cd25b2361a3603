/*
 * Lays out and paints an HTML string with litehtml, using Pango to measure text and gfx::Context
 * to paint. The container is the side litehtml calls back into: it makes fonts, answers size
 * questions, records image addresses and draws each piece. Images are not loaded here: the caller
 * reads the wanted addresses, supplies the pictures, then lays out again. Layout has to come
 * before drawing or hit testing, since both use the positions it computes. Text and links are read
 * by walking the element tree instead.
 */
#include "Platform/UI/HTMLPage.h"

#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Path.h"
#include "Platform/Graphics/TextEngine.h"
#include "Platform/UI/HTMLRenderer.h"

#include <litehtml.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>

namespace ui {

namespace {

// What a browser does to elements before any page style: litehtml brings none of its own.
constexpr const char* UserAgentCSS = R"(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, nav, section, article, aside, figure,
figcaption, main { display: block; }
li { display: list-item; }
head, script, style, title, meta, link, noscript, template, iframe, object, embed, input, button, select,
textarea { display: none; }
table { display: table; border-spacing: 2px; }
tr { display: table-row; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
td, th { display: table-cell; padding: 1px; vertical-align: inherit; }
th { font-weight: bold; text-align: center; }
caption { display: table-caption; text-align: center; }
img { display: inline-block; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: .83em 0; font-weight: bold; }
h4 { margin: 1.12em 0; font-weight: bold; }
h5 { font-size: .83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: .75em; margin: 1.67em 0; font-weight: bold; }
p, blockquote, ul, ol, dl, fieldset, form { margin: 1em 0; }
blockquote { margin-left: 40px; margin-right: 40px; }
ul, ol { padding-left: 30px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; margin: 0; }
ol ol, ul ol { margin: 0; }
dd { margin-left: 40px; }
b, strong, dt { font-weight: bold; }
i, em, cite, var, address, dfn { font-style: italic; }
pre, tt, code, kbd, samp { font-family: monospace; }
pre { white-space: pre; margin: 1em 0; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
big { font-size: 1.17em; }
small, sub, sup { font-size: .83em; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
center { text-align: center; }
hr { border: 1px inset; margin: .5em 0; }
a { text-decoration: underline; }
br { display: block; }
)";

// Alpha is dropped, as the six digits hold only red, green and blue. A channel of 0.5 becomes
// 127.5, rounds to 128 and is written as 80; values outside 0 to 1 are clamped first so that each
// channel keeps to two digits.
std::string cssColor(const gfx::Color& color) {
    auto c = color.rgba();
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return fmt::format("#{:02x}{:02x}{:02x}", byte(c.red), byte(c.green), byte(c.blue));
}

gfx::Color toColor(const litehtml::web_color& c) {
    return gfx::Color::rgb(c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

gfx::Rect toRect(const litehtml::position& p) {
    return {double(p.x), double(p.y), double(p.width), double(p.height)};
}

gfx::Path roundedRect(const gfx::Rect& r, const litehtml::border_radiuses& radius) {
    if (radius.top_left_x <= 0 && radius.top_right_x <= 0 && radius.bottom_left_x <= 0 &&
        radius.bottom_right_x <= 0)
        return gfx::Path::rect(r);
    gfx::CornerRadii radii;
    radii.topLeft = radius.top_left_x;
    radii.topRight = radius.top_right_x;
    radii.bottomLeft = radius.bottom_left_x;
    radii.bottomRight = radius.bottom_right_x;
    return gfx::Path::roundedRect(r, radii);
}

// Eleven is the length of the scheme with its colon. The head is lowered before comparing because
// schemes ignore case, so JavaScript: matches too.
bool isScript(const std::string& url) {
    if (url.size() < 11)
        return false;
    std::string head = url.substr(0, 11);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    return head == "javascript:";
}

// The first family of a CSS list that we can draw, the generic families mapped to the free fonts.
gfx::Font fontFor(const std::string& faces, double size, int weight, bool italic, const gfx::Font& fallback) {
    auto w = weight >= 600 ? gfx::Font::Weight::Bold : gfx::Font::Weight::Regular;
    std::size_t start = 0;
    // The bound includes the end itself, so an empty list still makes one pass and a trailing
    // comma yields one empty name; both then reach the fallback. For "Foo Bar", serif the first
    // pass tries Foo Bar and, if no such font is found, the second gets serif and returns
    // Liberation Serif.
    while (start <= faces.size()) {
        std::size_t end = faces.find(',', start);
        std::string name = faces.substr(start, end == std::string::npos ? std::string::npos : end - start);
        name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '"' || c == '\''; }),
                   name.end());
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front())))
            name.erase(name.begin());
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
            name.pop_back();
        std::string family;
        if (name == "sans-serif")
            family = "Liberation Sans";
        else if (name == "serif")
            family = "Liberation Serif";
        else if (name == "monospace")
            family = "Liberation Mono";
        else if (!name.empty())
            if (auto named = gfx::Font::named(name, size))
                family = named->family();
        if (!family.empty())
            return gfx::Font(family, size, w, italic);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return gfx::Font(fallback.family(), size, w, italic);
}

// Pango's measure of a text on one line, in points.
double measure(const std::string& text, const gfx::Font& font, int* baseline = nullptr) {
    PangoLayout* layout = pango_layout_new(gfx::detail::pangoContext());
    PangoFontDescription* desc = gfx::detail::fontDescription(font);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // Pango gives the baseline in its own units, and callers divide by PANGO_SCALE themselves,
    // while the returned width is already divided.
    if (baseline)
        *baseline = pango_layout_get_baseline(layout);
    pango_font_description_free(desc);
    g_object_unref(layout);
    return logical.width / double(PANGO_SCALE);
}

} // namespace

// The callbacks litehtml makes while it parses, lays out and draws. HTMLPage reaches into its
// fields directly, and the document keeps a raw pointer to it, so it must outlive the document.
class HTMLPage::Container final : public litehtml::document_container {
public:
    // What a litehtml font handle points at. The ascent is stored rounded up, the same number
    // litehtml got, so drawing puts the baseline where layout expected it.
    struct FontEntry {
        gfx::Font font;
        unsigned decoration = 0;
        int ascent = 0;
    };

    Container(const std::string& baseURL, const HTMLPage::Style& style) : base_(baseURL), style_(style) {}

    std::string base_;
    HTMLPage::Style style_;
    std::string title_;
    litehtml::context context_;
    litehtml::document::ptr document_;
    // Held by pointer so that entries stay in place when the vector grows: litehtml keeps their
    // addresses as handles.
    std::vector<std::unique_ptr<FontEntry>> fonts_;
    // Resolved addresses in the order first asked for, without duplicates.
    std::vector<std::string> imageOrder_;
    std::map<std::string, gfx::ImagePtr> images_;
    // Set only while HTMLPage::draw runs; the clip callbacks get no context of their own and use
    // this one.
    gfx::Context* drawing_ = nullptr;
    int clips_ = 0;
    double width_ = 0, viewportHeight_ = 0;

    // A base given with the source, such as that of a style sheet, is itself first resolved
    // against the page's base; null or empty means the page's base alone.
    std::string resolve(const char* src, const char* baseurl) const {
        std::string base = baseurl && *baseurl ? resolveURL(base_, baseurl) : base_;
        return resolveURL(base, src ? src : "");
    }

    litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        auto entry = std::make_unique<FontEntry>();
        entry->font =
            fontFor(faceName ? faceName : "", size, weight, italic == litehtml::fontStyleItalic, style_.font);
        entry->decoration = decoration;
        entry->ascent = static_cast<int>(std::ceil(entry->font.ascender()));
        if (fm) {
            fm->ascent = entry->ascent;
            // The font's descender is negative below the baseline, whereas litehtml wants a
            // positive depth, so -3.2 becomes 4.
            fm->descent = static_cast<int>(std::ceil(-entry->font.descender()));
            fm->height = static_cast<int>(std::ceil(entry->font.lineHeight()));
            fm->x_height = static_cast<int>(std::round(entry->font.xHeight()));
            // Spaces need drawing only in decorated text, where skipping them would leave gaps in
            // the line.
            fm->draw_spaces = decoration != 0;
        }
        fonts_.push_back(std::move(entry));
        return reinterpret_cast<litehtml::uint_ptr>(fonts_.back().get());
    }
    void delete_font(litehtml::uint_ptr font) override {
        std::erase_if(
            fonts_, [font](const auto& f) { return reinterpret_cast<litehtml::uint_ptr>(f.get()) == font; });
    }
    int text_width(const char* text, litehtml::uint_ptr font) override {
        // Rounded up because litehtml works in whole pixels: a text 41.2 wide gets 42, while 41
        // would let it run into its neighbour.
        return static_cast<int>(std::ceil(measure(text, reinterpret_cast<FontEntry*>(font)->font)));
    }
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr font,
                   litehtml::web_color color, const litehtml::position& pos) override {
        auto& context = *reinterpret_cast<gfx::Context*>(hdc);
        const FontEntry& entry = *reinterpret_cast<FontEntry*>(font);
        int baseline = 0;
        double width = measure(text, entry.font, &baseline);
        // Pango's own baseline can differ from the rounded ascent, so the top is shifted to make
        // them meet. With pos.y 100, ascent 15 and a baseline of 14848 units, or 14.5, the text
        // starts at 100.5 and its baseline lies at 115.
        double top = pos.y + entry.ascent - baseline / double(PANGO_SCALE);
        context.setFillColor(toColor(color));
        context.drawText(text, gfx::Point{double(pos.x), top}, entry.font);
        double base = pos.y + entry.ascent;
        context.setStrokeColor(toColor(color));
        context.setLineWidth(1);
        if (entry.decoration & litehtml::font_decoration_underline)
            context.strokeLine({double(pos.x), base + 1.5}, {pos.x + width, base + 1.5});
        if (entry.decoration & litehtml::font_decoration_linethrough) {
            double y = base - entry.font.xHeight() / 2;
            context.strokeLine({double(pos.x), y}, {pos.x + width, y});
        }
        if (entry.decoration & litehtml::font_decoration_overline)
            context.strokeLine({double(pos.x), double(pos.y)}, {pos.x + width, double(pos.y)});
    }
    // CSS counts 96 pixels and 72 points to the inch, so 12 points give 16 pixels.
    int pt_to_px(int pt) const override { return static_cast<int>(std::lround(pt * 96.0 / 72.0)); }
    int get_default_font_size() const override { return static_cast<int>(std::lround(style_.font.size())); }
    const char* get_default_font_name() const override { return style_.font.family().c_str(); }
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
        auto& context = *reinterpret_cast<gfx::Context*>(hdc);
        gfx::Rect r = toRect(marker.pos);
        context.setFillColor(toColor(marker.color));
        context.setStrokeColor(toColor(marker.color));
        switch (marker.marker_type) {
        case litehtml::list_style_type_circle:
            context.setLineWidth(1);
            context.strokeEllipse(r.insetBy(0.5, 0.5));
            break;
        case litehtml::list_style_type_square:
            context.fillRect(r);
            break;
        case litehtml::list_style_type_none:
            break;
        case litehtml::list_style_type_decimal:
        case litehtml::list_style_type_decimal_leading_zero:
            // Numbers need a font; without one the marker falls through to the filled dot, which
            // also stands in for list styles not named above.
            if (marker.font) {
                const FontEntry& entry = *reinterpret_cast<FontEntry*>(marker.font);
                std::string number = std::to_string(marker.index) + ".";
                double width = measure(number, entry.font);
                // Set against the right edge, so that 9. and 10. line up at their dots.
                context.drawText(number, gfx::Point{r.maxX() - width, r.maxY() - entry.font.lineHeight() + 1},
                                 entry.font);
                break;
            }
            [[fallthrough]];
        default:
            context.fillEllipse(r);
            break;
        }
    }
    // Only notes the address; nothing is fetched. The caller finds it through imageSources and
    // answers with setImage.
    void load_image(const char* src, const char* baseurl, bool) override {
        std::string url = resolve(src, baseurl);
        if (!url.empty() && std::find(imageOrder_.begin(), imageOrder_.end(), url) == imageOrder_.end())
            imageOrder_.push_back(url);
    }
    void get_image_size(const char* src, const char* baseurl, litehtml::size& sz) override {
        auto it = images_.find(resolve(src, baseurl));
        if (it == images_.end() || !it->second) {
            sz.width = sz.height = 0;
            return;
        }
        gfx::Size s = it->second->size();
        sz.width = static_cast<int>(std::lround(s.width));
        sz.height = static_cast<int>(std::lround(s.height));
    }
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
        auto& context = *reinterpret_cast<gfx::Context*>(hdc);
        gfx::Rect clip = toRect(bg.clip_box);
        context.save();
        // The rounded border box cuts both the colour and the image; the save and restore around
        // them keep it from affecting later drawing.
        context.clip(roundedRect(toRect(bg.border_box), bg.border_radius));
        if (bg.color.alpha > 0) {
            context.setFillColor(toColor(bg.color));
            context.fillRect(clip);
        }
        if (!bg.image.empty()) {
            auto it = images_.find(resolve(bg.image.c_str(), bg.baseurl.c_str()));
            if (it != images_.end() && it->second) {
                context.clip(clip);
                gfx::Rect placed{double(bg.position_x), double(bg.position_y), double(bg.image_size.width),
                                 double(bg.image_size.height)};
                if (bg.repeat == litehtml::background_repeat_no_repeat)
                    context.drawImage(*it->second, placed);
                else
                    context.drawTiledImage(*it->second, clip);
            }
        }
        context.restore();
    }
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& pos,
                      bool) override {
        auto& context = *reinterpret_cast<gfx::Context*>(hdc);
        gfx::Rect r = toRect(pos);
        // Each side is a filled rectangle in its own colour, whatever visible style it has, so
        // dashed and dotted borders come out solid. Left and right are painted last and cover the
        // corners.
        auto side = [&](const litehtml::border& b, gfx::Rect area) {
            if (b.width <= 0 || b.style == litehtml::border_style_none ||
                b.style == litehtml::border_style_hidden)
                return;
            context.setFillColor(toColor(b.color));
            context.fillRect(area);
        };
        side(borders.top, {r.x(), r.y(), r.width(), double(borders.top.width)});
        side(borders.bottom,
             {r.x(), r.maxY() - borders.bottom.width, r.width(), double(borders.bottom.width)});
        side(borders.left, {r.x(), r.y(), double(borders.left.width), r.height()});
        side(borders.right, {r.maxX() - borders.right.width, r.y(), double(borders.right.width), r.height()});
    }
    void set_caption(const char* caption) override { title_ = caption ? caption : ""; }
    void set_base_url(const char* base) override {
        if (base && *base)
            base_ = resolveURL(base_, base);
    }
    // Outside style sheets are not fetched: a page keeps to its own <style>.
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
    void set_cursor(const char*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        auto apply = [&](auto fn) {
            // Bytes from 0x80 up belong to multi-byte UTF-8 characters; changing them one by one
            // would break the text, so only ASCII letters change case.
            for (char& c : text)
                if (static_cast<unsigned char>(c) < 0x80)
                    c = static_cast<char>(fn(static_cast<unsigned char>(c)));
        };
        if (tt == litehtml::text_transform_uppercase)
            apply(::toupper);
        else if (tt == litehtml::text_transform_lowercase)
            apply(::tolower);
        else if (tt == litehtml::text_transform_capitalize && !text.empty() &&
                 static_cast<unsigned char>(text[0]) < 0x80)
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    // The style text is left as it came, so an @import adds no rules.
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool,
                  bool) override {
        // Outside a draw there is no context to clip. Each accepted clip saves the state once, and
        // clips_ counts it so that del_clip never restores more than was saved here.
        if (!drawing_)
            return;
        drawing_->save();
        drawing_->clip(roundedRect(toRect(pos), radius));
        ++clips_;
    }
    void del_clip() override {
        if (!drawing_ || clips_ == 0)
            return;
        drawing_->restore();
        --clips_;
    }
    void get_client_rect(litehtml::position& client) const override {
        client.x = client.y = 0;
        client.width = static_cast<int>(width_);
        client.height = static_cast<int>(viewportHeight_);
    }
    std::shared_ptr<litehtml::element> create_element(const char*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        // Media queries see the layout width for both page and device, so a max-width rule follows
        // the view and not the real screen.
        media.width = media.device_width = static_cast<int>(width_);
        media.height = media.device_height = static_cast<int>(viewportHeight_);
        media.color = 8;
        media.monochrome = 0;
        media.color_index = 256;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture.clear();
    }
};

namespace {

// Everything outside these four inline kinds counts as a block, so list items, table rows and
// cells each get a line of their own in the text.
bool isBlock(litehtml::style_display display) {
    return display != litehtml::display_inline && display != litehtml::display_inline_block &&
           display != litehtml::display_inline_text && display != litehtml::display_inline_table;
}

// The text of the shown elements, a line per block, spaces collapsed.
void collectText(const litehtml::element::ptr& element, std::string& out) {
    // Hidden elements drop out with everything inside them, which is how the default style keeps
    // scripts and style sheets out of the text.
    if (!element || element->get_display() == litehtml::display_none)
        return;
    std::size_t children = element->get_children_count();
    if (children == 0) {
        litehtml::tstring text;
        element->get_text(text);
        for (char c : text) {
            bool space = std::isspace(static_cast<unsigned char>(c));
            // The check looks at the text gathered so far and not at this element alone, so spaces
            // also collapse across element borders and never start a line.
            if (space && (out.empty() || out.back() == ' ' || out.back() == '\n'))
                continue;
            out += space ? ' ' : c;
        }
        return;
    }
    bool block = isBlock(element->get_display());
    // Ends the line at most once, however many blocks open or close together. For two paragraphs A
    // and B the first closes with A and a newline, and the opening of the second adds nothing.
    auto breakLine = [&] {
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        if (!out.empty() && out.back() != '\n')
            out += '\n';
    };
    if (block)
        breakLine();
    for (std::size_t i = 0; i < children; ++i)
        collectText(element->get_child(static_cast<int>(i)), out);
    if (block)
        breakLine();
}

// Walks in document order, each element before its children. Repeated addresses stay repeated, and
// links in hidden elements are included; anchors with no href, an empty result or a script address
// are left out.
void collectLinks(const litehtml::element::ptr& element, const HTMLPage::Style&, const std::string& base,
                  std::vector<std::string>& out) {
    if (!element)
        return;
    const char* tag = element->get_tagName();
    if (tag && std::string_view(tag) == "a")
        if (const char* href = element->get_attr("href"))
            if (std::string url = resolveURL(base, href); !url.empty() && !isScript(url))
                out.push_back(url);
    for (std::size_t i = 0; i < element->get_children_count(); ++i)
        collectLinks(element->get_child(static_cast<int>(i)), {}, base, out);
}

} // namespace

HTMLPage::HTMLPage(const std::string& html, const std::string& baseURL, const Style& style)
    : container_(std::make_unique<Container>(baseURL, style)) {
    std::string css = UserAgentCSS;
    css += fmt::format("body {{ margin: {}px; color: {}; }}\na {{ color: {}; }}\n", style.margin,
                       cssColor(style.textColor), cssColor(style.linkColor));
    // Loaded before the document is created, because creating it already applies the rules to the
    // elements. As litehtml's master sheet it ranks below the page's own styles, so the margin and
    // colours here are only defaults.
    container_->context_.load_master_stylesheet(css.c_str());
    container_->document_ =
        litehtml::document::createFromUTF8(html.c_str(), container_.get(), &container_->context_);
}

HTMLPage::~HTMLPage() {
    // The document frees its fonts through the container: it goes first.
    if (container_)
        container_->document_.reset();
}

std::string HTMLPage::title() const {
    return container_->title_;
}

std::string HTMLPage::text() const {
    std::string out;
    if (container_->document_)
        collectText(container_->document_->root(), out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

std::vector<std::string> HTMLPage::links() const {
    std::vector<std::string> out;
    if (container_->document_)
        collectLinks(container_->document_->root(), container_->style_, container_->base_, out);
    return out;
}

const std::vector<std::string>& HTMLPage::imageSources() const {
    return container_->imageOrder_;
}

// The address must be in the resolved form that imageSources lists, since that is what the
// callbacks look up. A null image counts as not supplied.
void HTMLPage::setImage(const std::string& url, gfx::ImagePtr image) {
    container_->images_[url] = std::move(image);
    container_->width_ = -1; // the next layout measures again
}

double HTMLPage::layout(double width, double viewportHeight) {
    auto& doc = container_->document_;
    if (!doc)
        return 0;
    if (width == container_->width_ && viewportHeight == container_->viewportHeight_)
        return doc->height();
    // Stored before the two calls below, which ask for them through the container's callbacks to
    // evaluate media queries and viewport sizes.
    container_->width_ = width;
    container_->viewportHeight_ = viewportHeight;
    doc->media_changed();
    doc->render(static_cast<int>(width));
    return doc->height();
}

gfx::Size HTMLPage::size() const {
    auto& doc = container_->document_;
    return doc ? gfx::Size{double(doc->width()), double(doc->height())} : gfx::Size{};
}

void HTMLPage::draw(gfx::Context& context, gfx::Point origin, const gfx::Rect& clip) {
    auto& doc = container_->document_;
    if (!doc)
        return;
    // Widened to whole pixels. A clip from 10.9 with width 20.2 ends at 31.1; 10 plus 21 would
    // stop at 31, and the extra 1 takes it to 32.
    litehtml::position area(static_cast<int>(std::floor(clip.x())), static_cast<int>(std::floor(clip.y())),
                            static_cast<int>(std::ceil(clip.width())) + 1,
                            static_cast<int>(std::ceil(clip.height())) + 1);
    container_->drawing_ = &context;
    container_->clips_ = 0;
    context.save();
    doc->draw(reinterpret_cast<litehtml::uint_ptr>(&context), static_cast<int>(origin.x),
              static_cast<int>(origin.y), &area);
    // Undoes clips the drawing left open, or the restore below would take back one of them instead
    // of the state saved above. It must come before drawing_ is cleared: del_clip does nothing
    // without a context, and the loop would never end.
    while (container_->clips_ > 0)
        container_->del_clip();
    context.restore();
    container_->drawing_ = nullptr;
}

// Takes a point in the document's own coordinates and climbs from the innermost element there to
// the nearest anchor, so a hit on bold text inside a link finds the link. A nearest anchor without
// href gives an empty string and ends the search; script addresses come back empty too.
std::string HTMLPage::linkAtPoint(gfx::Point point) const {
    auto& doc = container_->document_;
    if (!doc)
        return {};
    int x = static_cast<int>(point.x), y = static_cast<int>(point.y);
    for (auto element = doc->root()->get_element_by_point(x, y, x, y); element; element = element->parent()) {
        const char* tag = element->get_tagName();
        if (!tag || std::string_view(tag) != "a")
            continue;
        const char* href = element->get_attr("href");
        if (!href)
            return {};
        std::string url = resolveURL(container_->base_, href);
        return isScript(url) ? std::string() : url;
    }
    return {};
}

} // namespace ui
