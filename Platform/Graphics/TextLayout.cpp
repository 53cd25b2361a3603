#include "Platform/Graphics/TextLayout.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/TextEngine.h"

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace gfx {

namespace {

constexpr double kScale = PANGO_SCALE;

guint16 channel(double v) {
    return guint16(std::clamp(v, 0.0, 1.0) * 65535);
}

void insertAttribute(PangoAttrList* list, PangoAttribute* attribute, guint start, guint end) {
    attribute->start_index = start;
    attribute->end_index = end;
    pango_attr_list_insert(list, attribute);
}

void addColor(PangoAttrList* list, const Color& color, bool background, guint start, guint end) {
    Color::RGBA c = color.rgba();
    if (background) {
        insertAttribute(list, pango_attr_background_new(channel(c.red), channel(c.green), channel(c.blue)),
                        start, end);
        insertAttribute(list, pango_attr_background_alpha_new(std::max<guint16>(1, channel(c.alpha))), start,
                        end);
    } else {
        insertAttribute(list, pango_attr_foreground_new(channel(c.red), channel(c.green), channel(c.blue)),
                        start, end);
        insertAttribute(list, pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(c.alpha))), start,
                        end);
    }
}

// Dots under the runs that carry the dotted underline, in the underline's colour (else the text's): a line
// of round dots a tenth of the font size across, one dot's width apart, in the run's descent.
void drawDots(cairo_t* cr, const std::vector<TextLayout::GlyphRun>& runs, double originX, double baseline,
              double alpha) {
    for (const TextLayout::GlyphRun& run : runs) {
        auto style = run.attributes.find(attr::UnderlineStyle);
        const std::int64_t* value =
            style == run.attributes.end() ? nullptr : std::get_if<std::int64_t>(&style->second);
        if (!value || *value != std::int64_t(UnderlineStyle::ThickDotted) || run.width <= 0)
            continue;
        Color color = Color::black();
        if (auto c = run.attributes.find(attr::UnderlineColor);
            c != run.attributes.end() && std::get_if<Color>(&c->second))
            color = std::get<Color>(c->second);
        else if (auto f = run.attributes.find(attr::ForegroundColor);
                 f != run.attributes.end() && std::get_if<Color>(&f->second))
            color = std::get<Color>(f->second);
        double size = 12;
        if (auto f = run.attributes.find(attr::Font);
            f != run.attributes.end() && std::get_if<Font>(&f->second))
            size = std::get<Font>(f->second).size();
        double dot = std::max(1.5, size / 10);
        double y = baseline + std::max(dot, run.descent * 0.55);
        Color::RGBA c = color.rgba();
        cairo_save(cr);
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
        for (double x = originX + run.x + dot / 2; x + dot / 2 <= originX + run.x + run.width + 0.01;
             x += 2 * dot) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, y, dot / 2, 0, 2 * G_PI);
        }
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

const Font& defaultFont() {
    static const Font font = Font::system(12);
    return font;
}

// One of the text's attributes as Pango attributes over the bytes [start, end).
void insertPangoAttribute(PangoAttrList* list, const std::string& name, const AttributeValue& value,
                          guint start, guint end) {
    if (name == attr::Font) {
        if (auto* font = std::get_if<Font>(&value)) {
            PangoFontDescription* fd = detail::fontDescription(*font);
            insertAttribute(list, pango_attr_font_desc_new(fd), start, end);
            pango_font_description_free(fd);
        }
    } else if (name == attr::ForegroundColor || name == attr::BackgroundColor) {
        if (auto* color = std::get_if<Color>(&value))
            addColor(list, *color, name == attr::BackgroundColor, start, end);
    } else if (name == attr::UnderlineStyle) {
        if (auto* style = std::get_if<std::int64_t>(&value)) {
            // The dotted pattern is drawn by drawDots, not by Pango.
            PangoUnderline u = *style == 0 || *style == std::int64_t(UnderlineStyle::ThickDotted)
                                   ? PANGO_UNDERLINE_NONE
                               : *style == 9 ? PANGO_UNDERLINE_DOUBLE
                                             : PANGO_UNDERLINE_SINGLE;
            insertAttribute(list, pango_attr_underline_new(u), start, end);
        }
    } else if (name == attr::UnderlineColor) {
        if (auto* color = std::get_if<Color>(&value)) {
            Color::RGBA c = color->rgba();
            insertAttribute(list,
                            pango_attr_underline_color_new(channel(c.red), channel(c.green), channel(c.blue)),
                            start, end);
        }
    } else if (name == attr::StrikethroughStyle) {
        if (auto* style = std::get_if<std::int64_t>(&value))
            insertAttribute(list, pango_attr_strikethrough_new(*style != 0), start, end);
    } else if (name == attr::Kern) {
        if (auto* kern = std::get_if<double>(&value))
            insertAttribute(list, pango_attr_letter_spacing_new(int(*kern * kScale)), start, end);
    } else if (name == attr::BaselineOffset) {
        if (auto* offset = std::get_if<double>(&value))
            insertAttribute(list, pango_attr_rise_new(int(*offset * kScale)), start, end);
    } else if (name == attr::Attachment) {
        if (auto* a = std::get_if<std::shared_ptr<TextAttachment>>(&value); a && *a) {
            PangoRectangle box{0, int(-(*a)->ascent * kScale), int((*a)->width * kScale),
                               int(((*a)->ascent + (*a)->descent) * kScale)};
            insertAttribute(list, pango_attr_shape_new(&box, &box), start, end);
        }
    } else if (name == attr::ParagraphStyle) {
        if (auto* style = std::get_if<ParagraphStyle>(&value)) {
            if (style->minimumLineHeight > 0)
                insertAttribute(list,
                                pango_attr_line_height_new_absolute(int(style->minimumLineHeight * kScale)),
                                start, end);
        }
    }
}

// The Pango attributes of the text's runs in [u16Range), their indexes counted from the byte `byteBase`. An
// attribute that runs on unchanged across runs (the body's font and colour under highlights and links) goes
// to Pango once over all of them: Pango's cost of applying attributes to each line grows with their number.
PangoAttrList* pangoAttributes(const AttributedString& text, Range u16Range, std::size_t byteBase,
                               const std::function<std::size_t(std::size_t)>& toByte,
                               bool fontsOnly = false) {
    PangoAttrList* list = pango_attr_list_new();
    struct Open {
        AttributeValue value;
        guint start = 0, end = 0;
    };
    std::map<std::string, Open> open;
    auto close = [&](const std::string& name, const Open& attribute) {
        insertPangoAttribute(list, name, attribute.value, attribute.start, attribute.end);
    };
    text.enumerateRuns(u16Range, [&](const Attributes& attributes, Range r) {
        guint start = guint(toByte(r.location) - byteBase), end = guint(toByte(r.end()) - byteBase);
        // Those that stop here go to Pango.
        for (auto it = open.begin(); it != open.end();) {
            auto now = attributes.find(it->first);
            if (now == attributes.end() || !(now->second == it->second.value) || it->second.end != start) {
                close(it->first, it->second);
                it = open.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& [name, value] : attributes) {
            if (fontsOnly && name != attr::Font)
                continue;
            // Each attachment keeps its own character's box.
            if (auto it = open.find(name); it != open.end() && name != attr::Attachment) {
                it->second.end = end;
                continue;
            } else if (it != open.end()) {
                close(it->first, it->second);
                open.erase(it);
            }
            open[name] = Open{value, start, end};
        }
    });
    for (const auto& [name, attribute] : open)
        close(name, attribute);
    return list;
}

// Pango lays out a paragraph at a cost that grows with everything before it in the same layout, so texts of
// many paragraphs go one layout per paragraph, stacked as Pango stacks them. That gives the same lines
// where paragraphs are independent of each other: a frame of fixed width without truncation (alignment and
// truncation look at the whole), and no right-to-left text (a neutral paragraph takes the direction of the
// one before) nor paragraph separators other than the line feed.
bool paragraphsApart(const std::u16string& text, double width, PangoEllipsizeMode ellipsize) {
    if (width <= 0 || ellipsize != PANGO_ELLIPSIZE_NONE)
        return false;
    bool breaks = false;
    for (char16_t c : text) {
        if (c == u'\n')
            breaks = true;
        else if (c == u'\r' || c == 0x2029 || c == 0x85 || (c >= 0x0590 && c <= 0x08ff) ||
                 (c >= 0xfb1d && c <= 0xfdff) || (c >= 0xfe70 && c <= 0xfeff) || c == 0xd802 || c == 0xd803 ||
                 c == 0xd83a || c == 0xd83b || c == 0x200f || c == 0x202b || c == 0x202e || c == 0x2067)
            return false;
    }
    return breaks;
}

int lineHeight(PangoLayoutLine* line) {
    int height = 0;
    pango_layout_line_get_height(line, &height);
    return height;
}

} // namespace

// Held by TextLayout::Impl, whose type has linkage: outside the anonymous namespace.
namespace shaping {

// What Pango made of a text in a frame: its layouts and every line, before the frame's height keeps some.
// Shared by the text layouts of the same text and settings (see ShapedCache); only the glyph runs of a line
// are added later, the same for every owner.
struct Shaped {
    // One layout for the whole text, or one per paragraph (see paragraphsApart).
    std::vector<PangoLayout*> layouts;
    std::string utf8;
    std::vector<std::size_t> u16ToByte; // length + 1 entries
    std::vector<std::size_t> byteToU16; // bytes + 1 entries
    std::vector<TextLayout::Line> lines;
    std::vector<PangoLayoutLine*> pangoLines;
    std::vector<double> lineLeftEdges; // x of each line's own coordinate origin in the frame
    std::vector<int> lineOwnX;         // Pango's x of each line's logical extents within the line itself
    std::vector<std::optional<std::vector<TextLayout::GlyphRun>>> lineRuns; // made when asked
    std::vector<std::size_t> lineByteBases; // where the text of each line's layout starts in utf8
    // A paragraph measured without a layout (see measuredAsOneLine) gets its layout when its Pango line is
    // first asked for: to draw it or find places in it. Its line is then null in pangoLines.
    struct Deferred {
        std::size_t byteStart = 0, byteEnd = 0;
    };
    std::vector<std::optional<Deferred>> lineDeferred;
    // What a paragraph's layout is given besides its text and attributes.
    struct LayoutSettings {
        int width = -1;
        PangoWrapMode wrap = PANGO_WRAP_WORD_CHAR;
        PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
        int height = -1;
        PangoAlignment alignment = PANGO_ALIGN_LEFT;
        bool justify = false;
        bool lineSpacing = false;
        int spacing = 0;
        int indent = 0;
    } layoutSettings;

    Shaped() = default;
    Shaped(const Shaped&) = delete;
    Shaped& operator=(const Shaped&) = delete;
    ~Shaped() {
        for (PangoLayout* layout : layouts)
            g_object_unref(layout);
    }
    // The Pango line of a kept line; `text` is the text shaped (any owner's: they are equal).
    PangoLayoutLine* pangoLine(std::size_t line, const AttributedString& text);
    // A new layout of the bytes [byteStart, byteEnd) of the text, kept by this.
    PangoLayout* newLayout(const AttributedString& text, std::size_t byteStart, std::size_t byteEnd);
    std::size_t toU16(std::size_t byte) const { return byteToU16[std::min(byte, byteToU16.size() - 1)]; }
    std::size_t toByte(std::size_t u16) const { return u16ToByte[std::min(u16, u16ToByte.size() - 1)]; }
    // A byte of the whole text as an index into the layout of the line, and back.
    int lineIndex(std::size_t line, std::size_t byte) const {
        return int(byte - std::min(byte, lineByteBases[line]));
    }
    std::size_t textByte(std::size_t line, int index) const {
        return lineByteBases[line] + std::size_t(index);
    }
};

PangoLayout* Shaped::newLayout(const AttributedString& text, std::size_t byteStart, std::size_t byteEnd) {
    PangoLayout* layout = pango_layout_new(detail::pangoContext());
    layouts.push_back(layout);
    pango_layout_set_text(layout, utf8.data() + byteStart, int(byteEnd - byteStart));

    PangoFontDescription* desc = detail::fontDescription(defaultFont());
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    // Text without a colour takes the drawing's source colour (black unless drawLine is told otherwise).
    std::size_t u16Start = toU16(byteStart), u16End = toU16(byteEnd);
    PangoAttrList* list = pangoAttributes(text, {u16Start, u16End - u16Start}, byteStart,
                                          [this](std::size_t i) { return toByte(i); });
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);

    const LayoutSettings& s = layoutSettings;
    pango_layout_set_width(layout, s.width);
    pango_layout_set_wrap(layout, s.wrap);
    pango_layout_set_ellipsize(layout, s.ellipsize);
    pango_layout_set_height(layout, s.height);
    pango_layout_set_alignment(layout, s.alignment);
    pango_layout_set_justify(layout, s.justify);
    // Lines stand a font's full height apart (line gap included), as the platform's text engine places
    // them; an explicit line spacing adds to the lines' own extents instead.
    if (s.lineSpacing) {
        pango_layout_set_line_spacing(layout, 0);
        pango_layout_set_spacing(layout, s.spacing);
    } else {
        pango_layout_set_line_spacing(layout, 1);
    }
    pango_layout_set_indent(layout, s.indent);
    return layout;
}

PangoLayoutLine* Shaped::pangoLine(std::size_t line, const AttributedString& text) {
    if (!pangoLines[line] && lineDeferred[line]) {
        PangoLayout* layout = newLayout(text, lineDeferred[line]->byteStart, lineDeferred[line]->byteEnd);
        pangoLines[line] = pango_layout_get_line_readonly(layout, 0);
    }
    return pangoLines[line];
}

} // namespace shaping

namespace {

using shaping::Shaped;

// What Pango is given besides the text. A frame without a width neither wraps nor truncates, so its mode
// and height do not count.
struct ShapeSettings {
    double width = 0;
    LineBreakMode mode = LineBreakMode::WordWrap;
    TextAlignment alignment = TextAlignment::Left;
    bool wholeText = false;
    int pangoHeight = -1;
    bool operator==(const ShapeSettings&) const = default;
};

// The shaped texts made last on this thread (Pango's context is per thread), so that measuring a text and
// then drawing it, or measuring the same text again (a row's height, then its cell), shapes it once.
// Texts with attachments are left out (their sizes may change under the same text), and long texts, to
// bound the memory the cache holds.
class ShapedCache {
public:
    static constexpr std::size_t Capacity = 512;
    static constexpr std::size_t LongestText = 4096;

    static bool cacheable(const AttributedString& text) {
        if (text.length() > LongestText)
            return false;
        bool attachment = false;
        text.enumerateRuns({0, text.length()}, [&](const Attributes& attributes, Range) {
            attachment = attachment || attributes.contains(attr::Attachment);
        });
        return !attachment;
    }

    std::shared_ptr<Shaped> find(const AttributedString& text, const ShapeSettings& settings) {
        auto [first, last] = index_.equal_range(hash(text, settings));
        for (auto it = first; it != last; ++it) {
            Entry& entry = *it->second;
            if (entry.settings == settings && entry.text == text) {
                entries_.splice(entries_.begin(), entries_, it->second);
                return entry.shaped;
            }
        }
        return nullptr;
    }

    void insert(const AttributedString& text, const ShapeSettings& settings, std::shared_ptr<Shaped> shaped) {
        std::size_t key = hash(text, settings);
        entries_.push_front({text, settings, std::move(shaped), key});
        index_.emplace(key, entries_.begin());
        if (entries_.size() <= Capacity)
            return;
        auto oldest = std::prev(entries_.end());
        auto [first, last] = index_.equal_range(oldest->key);
        for (auto it = first; it != last; ++it)
            if (it->second == oldest) {
                index_.erase(it);
                break;
            }
        entries_.pop_back();
    }

    static ShapedCache& forThisThread() {
        thread_local ShapedCache cache;
        return cache;
    }

private:
    struct Entry {
        AttributedString text;
        ShapeSettings settings;
        std::shared_ptr<Shaped> shaped;
        std::size_t key;
    };
    static std::size_t hash(const AttributedString& text, const ShapeSettings& s) {
        std::size_t h = std::hash<std::u16string_view>()(text.utf16());
        auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(std::hash<double>()(s.width));
        mix(std::size_t(s.mode) * 31 + std::size_t(s.alignment) * 7 + std::size_t(s.wholeText));
        mix(std::hash<int>()(s.pangoHeight));
        return h;
    }
    std::list<Entry> entries_;
    std::unordered_multimap<std::size_t, std::list<Entry>::iterator> index_;
};

bool hasRightToLeft(const std::u16string& text) {
    for (char16_t c : text)
        if ((c >= 0x0590 && c <= 0x08ff) || (c >= 0xfb1d && c <= 0xfdff) || (c >= 0xfe70 && c <= 0xfeff) ||
            c == 0xd802 || c == 0xd803 || c == 0xd83a || c == 0xd83b || c == 0x200f || c == 0x202b ||
            c == 0x202e || c == 0x2067)
            return true;
    return false;
}

} // namespace

struct TextLayout::Impl {
    double width = 0;
    double height = 0;
    int maximumLines = 0;
    std::optional<LineBreakMode> mode;
    std::optional<TextAlignment> alignment;
    bool built = false;
    bool wholeText = false;
    std::shared_ptr<Shaped> shaped;
    std::vector<Line> lines; // the kept ones
};

TextLayout::TextLayout(const AttributedString& text, double width, double height)
    : text_(text), impl_(std::make_unique<Impl>()) {
    impl_->width = width;
    impl_->height = height;
}

TextLayout::~TextLayout() = default;

void TextLayout::invalidate() {
    impl_->built = false;
    impl_->shaped.reset();
    impl_->lines.clear();
}

void TextLayout::setWidth(double width) {
    impl_->width = width;
    invalidate();
}
void TextLayout::setHeight(double height) {
    impl_->height = height;
    invalidate();
}
void TextLayout::setMaximumLines(int lines) {
    impl_->maximumLines = lines;
    invalidate();
}
void TextLayout::setLineBreakMode(LineBreakMode mode) {
    impl_->mode = mode;
    invalidate();
}
void TextLayout::setAlignment(TextAlignment alignment) {
    impl_->alignment = alignment;
    invalidate();
}
void TextLayout::setLaysOutWholeText(bool whole) {
    impl_->wholeText = whole;
    invalidate();
}

namespace {

ParagraphStyle paragraphStyleOf(const AttributedString& text) {
    // The paragraph style of the first character sets the frame's mode and alignment.
    if (const ParagraphStyle* s = text.get<ParagraphStyle>(attr::ParagraphStyle, 0))
        return *s;
    return {};
}

PangoEllipsizeMode ellipsizeMode(LineBreakMode mode) {
    if (mode == LineBreakMode::TruncatingTail)
        return PANGO_ELLIPSIZE_END;
    if (mode == LineBreakMode::TruncatingHead)
        return PANGO_ELLIPSIZE_START;
    if (mode == LineBreakMode::TruncatingMiddle)
        return PANGO_ELLIPSIZE_MIDDLE;
    return PANGO_ELLIPSIZE_NONE;
}

// A paragraph's one line, in Pango units.
struct OneLine {
    int ascent = 0;
    int descent = 0;
    int height = 0; // the fonts' line height: what the next paragraph's baseline stands below this one's
    int width = 0;
};

// Whether a paragraph shows anything that a layout adds to its shaped items: tabs (stops), soft hyphens,
// line separators and other breaks or control characters, and attributes besides fonts and colours
// (underlines, rises, letter spacing, attachments, line heights).
bool onlyShapedItems(const AttributedString& text, const Shaped& d, std::size_t byteStart, std::size_t end) {
    for (std::size_t i = byteStart; i < end; ++i) {
        auto c = static_cast<unsigned char>(d.utf8[i]);
        auto next = [&](std::size_t k) {
            return i + k < end ? static_cast<unsigned char>(d.utf8[i + k]) : 0;
        };
        if (c < 0x20 || c == 0x7f || (c == 0xc2 && (next(1) == 0xad || next(1) == 0x85)) ||
            (c == 0xe2 && next(1) == 0x80 && (next(2) == 0xa8 || next(2) == 0xa9)))
            return false;
    }
    bool plain = true;
    std::size_t u16Start = d.toU16(byteStart);
    text.enumerateRuns({u16Start, d.toU16(end) - u16Start}, [&](const Attributes& attributes, Range) {
        for (const auto& [name, value] : attributes) {
            if (name == attr::UnderlineStyle || name == attr::UnderlineColor ||
                name == attr::StrikethroughStyle || name == attr::Kern || name == attr::BaselineOffset ||
                name == attr::Attachment)
                plain = false;
            else if (auto* style = std::get_if<ParagraphStyle>(&value);
                     style && name == attr::ParagraphStyle && style->minimumLineHeight > 0)
                plain = false;
        }
    });
    return plain;
}

// A paragraph that fits the width whole is one line that Pango would not break: its extents are those of
// its items, itemized and shaped as its layout would, which is about half of what laying it out costs
// (no line breaking, no layout). Nothing (left to Pango) for a paragraph that is empty, does not fit, or
// holds what a layout adds to (see onlyShapedItems). [byteStart, byteEnd) holds the line feed that ends it.
std::optional<OneLine> measuredAsOneLine(const AttributedString& text, const Shaped& d, std::size_t byteStart,
                                         std::size_t byteEnd, int width) {
    std::size_t end = byteEnd > byteStart && d.utf8[byteEnd - 1] == '\n' ? byteEnd - 1 : byteEnd;
    if (end == byteStart || !onlyShapedItems(text, d, byteStart, end))
        return std::nullopt;
    std::size_t u16Start = d.toU16(byteStart);
    PangoAttrList* list = pangoAttributes(
        text, {u16Start, d.toU16(end) - u16Start}, byteStart, [&d](std::size_t i) { return d.toByte(i); },
        true);
    using Description = std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>;
    thread_local const Description base(detail::fontDescription(defaultFont()), &pango_font_description_free);
    PangoAttribute* font = pango_attr_font_desc_new(base.get());
    font->start_index = 0;
    font->end_index = PANGO_ATTR_INDEX_TO_TEXT_END;
    pango_attr_list_insert_before(list, font);
    const char* paragraph = d.utf8.data() + byteStart;
    GList* items = pango_itemize_with_base_dir(detail::pangoContext(), PANGO_DIRECTION_LTR, paragraph, 0,
                                               int(end - byteStart), list, nullptr);
    pango_attr_list_unref(list);
    OneLine one;
    PangoGlyphString* glyphs = pango_glyph_string_new();
    bool first = true;
    for (GList* at = items; at; at = at->next) {
        auto* item = static_cast<PangoItem*>(at->data);
        pango_shape_item(item, paragraph, int(byteEnd - byteStart), nullptr, glyphs, PANGO_SHAPE_NONE);
        PangoRectangle logical;
        pango_glyph_string_extents(glyphs, item->analysis.font, nullptr, &logical);
        one.width += logical.width;
        one.ascent = first ? -logical.y : std::max(one.ascent, -logical.y);
        one.descent = first ? logical.y + logical.height : std::max(one.descent, logical.y + logical.height);
        first = false;
        PangoFontMetrics* metrics = pango_font_get_metrics(item->analysis.font, item->analysis.language);
        one.height = std::max(one.height, pango_font_metrics_get_height(metrics));
        pango_font_metrics_unref(metrics);
        pango_item_free(item);
    }
    pango_glyph_string_free(glyphs);
    g_list_free(items);
    if (first || (width >= 0 && one.width > width))
        return std::nullopt;
    return one;
}

std::shared_ptr<Shaped> shape(const AttributedString& text, const ShapeSettings& settings) {
    auto made = std::make_shared<Shaped>();
    Shaped& d = *made;
    const std::u16string& u16 = text.utf16();
    d.utf8 = toUTF8(u16);
    d.u16ToByte.assign(u16.size() + 1, d.utf8.size());
    d.byteToU16.assign(d.utf8.size() + 1, u16.size());
    {
        std::size_t byte = 0;
        for (std::size_t i = 0; i < u16.size(); ++i) {
            d.u16ToByte[i] = byte;
            char32_t c = u16[i];
            std::size_t bytes;
            if (c >= 0xd800 && c <= 0xdbff && i + 1 < u16.size()) {
                d.u16ToByte[i + 1] = byte;
                bytes = 4;
                for (std::size_t k = 0; k < bytes && byte + k < d.utf8.size(); ++k)
                    d.byteToU16[byte + k] = i;
                byte += bytes;
                ++i;
                continue;
            }
            bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
            for (std::size_t k = 0; k < bytes && byte + k < d.utf8.size(); ++k)
                d.byteToU16[byte + k] = i;
            byte += bytes;
        }
    }

    ParagraphStyle style = paragraphStyleOf(text);
    const LineBreakMode mode = settings.mode;
    const TextAlignment alignment = settings.alignment;
    const double width = settings.width;
    PangoEllipsizeMode ellipsize = ellipsizeMode(mode);

    // The byte ranges laid out apart: whole paragraphs with the line feed that ends them, or the whole text.
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    if (!settings.wholeText && paragraphsApart(u16, width, width > 0 ? ellipsize : PANGO_ELLIPSIZE_NONE)) {
        std::size_t start = 0;
        while (start < d.utf8.size()) {
            std::size_t feed = d.utf8.find('\n', start);
            std::size_t end = feed == std::string::npos ? d.utf8.size() : feed + 1;
            parts.push_back({start, end});
            start = end;
        }
    } else {
        parts.push_back({0, d.utf8.size()});
    }

    bool lineSpacing = style.lineSpacing > 0;
    int spacing = lineSpacing ? int(style.lineSpacing * kScale) : 0;
    Shaped::LayoutSettings& ls = d.layoutSettings;
    ls.width = width > 0 ? int(width * kScale) : -1;
    ls.wrap = mode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR;
    ls.ellipsize = width > 0 ? ellipsize : PANGO_ELLIPSIZE_NONE;
    ls.height = settings.pangoHeight;
    ls.alignment = alignment == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                   : alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                       : PANGO_ALIGN_LEFT;
    ls.justify = alignment == TextAlignment::Justified;
    ls.lineSpacing = lineSpacing;
    ls.spacing = spacing;
    ls.indent = int((style.firstLineHeadIndent - style.headIndent) * kScale);
    // Paragraphs apart, flush left and evenly spaced may be measured without a layout.
    const bool measureAhead = parts.size() > 1 && ls.alignment == PANGO_ALIGN_LEFT && !ls.justify &&
                              !lineSpacing && ls.indent == 0 && ls.ellipsize == PANGO_ELLIPSIZE_NONE;
    int previousBaseline = 0, previousBottom = 0;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        auto [byteStart, byteEnd] = parts[part];
        bool lastPart = part + 1 == parts.size();
        if (measureAhead && !(lastPart && d.utf8[byteEnd - 1] == '\n')) {
            if (auto one = measuredAsOneLine(text, d, byteStart, byteEnd, ls.width)) {
                int baseline = part == 0 ? one->ascent : previousBaseline + one->height;
                previousBaseline = baseline;
                TextLayout::Line line;
                line.origin = {0, baseline / kScale};
                line.ascent = one->ascent / kScale;
                line.descent = one->descent / kScale;
                line.width = one->width / kScale;
                line.range.location = d.toU16(byteStart);
                line.range.length = d.toU16(byteEnd) - line.range.location;
                d.lines.push_back(std::move(line));
                d.pangoLines.push_back(nullptr);
                d.lineLeftEdges.push_back(0);
                d.lineOwnX.push_back(0);
                d.lineByteBases.push_back(byteStart);
                d.lineDeferred.resize(d.lines.size());
                d.lineDeferred.back() = Shaped::Deferred{byteStart, byteEnd};
                continue;
            }
        }
        PangoLayout* layout = d.newLayout(text, byteStart, byteEnd);

        // Lines. A paragraph's layout also holds the empty line after its line feed: that one is the next
        // paragraph's, unless the text ends there.
        int partLength = int(byteEnd - byteStart);
        int shift = 0;
        bool firstLine = true;
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        do {
            PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(iter);
            if (!lastPart && pl->start_index >= partLength)
                break;
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            PangoRectangle own;
            pango_layout_line_get_extents(pl, nullptr, &own);
            int baseline = pango_layout_iter_get_baseline(iter);
            if (firstLine && part > 0) {
                // Placed under the paragraph before as Pango places a line under the one before it: the
                // line's height below the previous baseline, or its extents below the previous line's and
                // the spacing.
                int wanted = lineSpacing ? previousBottom + spacing + (baseline - logical.y)
                                         : previousBaseline + lineHeight(pl);
                shift = wanted - baseline;
            }
            firstLine = false;
            baseline += shift;
            logical.y += shift;
            previousBaseline = baseline;
            previousBottom = logical.y + logical.height;

            TextLayout::Line line;
            line.origin = {logical.x / kScale, baseline / kScale};
            line.ascent = (baseline - logical.y) / kScale;
            line.descent = (logical.y + logical.height - baseline) / kScale;
            line.width = logical.width / kScale;
            line.range.location = d.toU16(byteStart + std::size_t(pl->start_index));
            line.range.length =
                d.toU16(byteStart + std::size_t(pl->start_index + pl->length)) - line.range.location;
            double leftEdge = (logical.x - own.x) / kScale;

            d.lines.push_back(std::move(line));
            d.pangoLines.push_back(pl);
            d.lineLeftEdges.push_back(leftEdge);
            d.lineOwnX.push_back(own.x);
            d.lineByteBases.push_back(byteStart);
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
    }
    d.lineDeferred.resize(d.lines.size());

    // A line's range runs to the start of the next one, so the line break belongs to the line it ends.
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        std::size_t end = i + 1 < d.lines.size() ? d.lines[i + 1].range.location : text.length();
        if (end > d.lines[i].range.location)
            d.lines[i].range.length = end - d.lines[i].range.location;
    }
    d.lineRuns.resize(d.lines.size());

    return made;
}

// The text shaped without a width serves a frame it fits in as it stands: Pango breaks no line there, and
// with the lines flush left (no right-to-left text, no indent) it places them the same.
bool fitsAsShaped(const Shaped& natural, const AttributedString& text, const ShapeSettings& settings) {
    if (settings.alignment != TextAlignment::Left && settings.alignment != TextAlignment::Natural)
        return false;
    if (ellipsizeMode(settings.mode) != PANGO_ELLIPSIZE_NONE && natural.lines.size() > 1)
        return false;
    ParagraphStyle style = paragraphStyleOf(text);
    if (style.firstLineHeadIndent != style.headIndent || hasRightToLeft(text.utf16()))
        return false;
    const double limit = double(int(settings.width * kScale));
    for (const TextLayout::Line& line : natural.lines)
        if (line.width * kScale > limit || line.origin.x != 0)
            return false;
    return true;
}

} // namespace

void TextLayout::build() const {
    Impl& d = *impl_;
    if (d.built)
        return;
    d.built = true;
    ParagraphStyle style = paragraphStyleOf(text_);
    ShapeSettings settings;
    settings.alignment = d.alignment.value_or(style.alignment);
    settings.wholeText = d.wholeText;
    if (d.width > 0) {
        settings.width = d.width;
        settings.mode = d.mode.value_or(style.lineBreakMode);
        if (ellipsizeMode(settings.mode) != PANGO_ELLIPSIZE_NONE) {
            if (d.maximumLines > 0)
                settings.pangoHeight = -d.maximumLines;
            else if (d.height > 0)
                settings.pangoHeight = int(d.height * kScale);
        }
    }
    if (!ShapedCache::cacheable(text_)) {
        d.shaped = shape(text_, settings);
    } else {
        ShapedCache& cache = ShapedCache::forThisThread();
        d.shaped = cache.find(text_, settings);
        if (!d.shaped && settings.width > 0) {
            ShapeSettings unbounded;
            unbounded.alignment = settings.alignment;
            unbounded.wholeText = settings.wholeText;
            if (auto natural = cache.find(text_, unbounded);
                natural && fitsAsShaped(*natural, text_, settings))
                d.shaped = natural;
        }
        if (!d.shaped) {
            d.shaped = shape(text_, settings);
            cache.insert(text_, settings, d.shaped);
        }
    }

    // Keep the lines that fit the frame whole.
    const std::vector<Line>& all = d.shaped->lines;
    std::size_t keep = all.size();
    if (d.maximumLines > 0)
        keep = std::min(keep, std::size_t(d.maximumLines));
    if (d.height > 0) {
        std::size_t fit = 0;
        while (fit < keep && all[fit].origin.y + all[fit].descent <= d.height + 0.5)
            ++fit;
        keep = fit;
    }
    if (text_.length() == 0)
        keep = 0;
    d.lines.assign(all.begin(), all.begin() + std::ptrdiff_t(keep));
}

const std::vector<TextLayout::Line>& TextLayout::lines() const {
    build();
    return impl_->lines;
}

const std::vector<TextLayout::GlyphRun>& TextLayout::runs(std::size_t index) const {
    build();
    if (index >= impl_->lines.size())
        throw std::out_of_range("TextLayout::runs");
    Shaped& d = *impl_->shaped;
    std::optional<std::vector<GlyphRun>>& made = d.lineRuns.at(index);
    if (made)
        return *made;
    made.emplace();
    std::vector<GlyphRun>& runs = *made;
    PangoLayoutLine* pl = d.pangoLine(index, text_);
    std::size_t byteStart = d.lineByteBases[index];
    int ownX = d.lineOwnX[index];
    int runLeft = 0; // runs come in visual order from the line's own origin
    for (GSList* item = pl->runs; item; item = item->next) {
        auto* run = static_cast<PangoGlyphItem*>(item->data);
        std::size_t runStart = byteStart + std::size_t(run->item->offset),
                    runEnd = runStart + std::size_t(run->item->length);
        Range runRange{d.toU16(runStart), d.toU16(runEnd) - d.toU16(runStart)};
        int runRight = runLeft + pango_glyph_string_get_width(run->glyphs);
        // Split the shaped run where our attributes change (colours, links and custom keys do not split
        // Pango's runs); an ellipsized run keeps its ends within its own glyphs.
        text_.enumerateRuns(runRange, [&](const Attributes& attributes, Range r) {
            int a = runLeft, b = runRight;
            if (r.location > runRange.location)
                pango_layout_line_index_to_x(pl, int(d.toByte(r.location) - byteStart), 0, &a);
            if (r.end() < runRange.end())
                pango_layout_line_index_to_x(pl, int(d.toByte(r.end()) - byteStart), 0, &b);
            a = std::clamp(a, runLeft, runRight);
            b = std::clamp(b, a, runRight);
            GlyphRun g;
            g.range = r;
            g.attributes = attributes;
            g.x = (a - ownX) / kScale;
            g.width = (b - a) / kScale;
            const TextAttachment* attachment = nullptr;
            if (auto at = attributes.find(attr::Attachment); at != attributes.end())
                if (auto* p = std::get_if<std::shared_ptr<TextAttachment>>(&at->second))
                    attachment = p->get();
            if (attachment) {
                g.ascent = attachment->ascent;
                g.descent = attachment->descent;
            } else {
                auto f = attributes.find(attr::Font);
                const Font* font = f == attributes.end() ? nullptr : std::get_if<Font>(&f->second);
                const Font& used = font ? *font : defaultFont();
                g.ascent = used.ascender();
                g.descent = -used.descender();
            }
            runs.push_back(std::move(g));
        });
        runLeft = runRight;
    }
    return runs;
}

Range TextLayout::visibleRange() const {
    const auto& l = lines();
    if (l.empty())
        return {0, 0};
    return {l.front().range.location, l.back().range.end() - l.front().range.location};
}

Size TextLayout::size() const {
    const auto& l = lines();
    double width = 0;
    for (const Line& line : l)
        width = std::max(width, line.width);
    double height = l.empty() ? 0 : l.back().origin.y + l.back().descent;
    return {std::ceil(width * 64) / 64, std::ceil(height * 64) / 64};
}

std::size_t TextLayout::lineIndexForIndex(std::size_t index) const {
    const auto& l = lines();
    for (std::size_t i = 0; i < l.size(); ++i)
        if (index < l[i].range.end())
            return i;
    return l.empty() ? 0 : l.size() - 1;
}

Point TextLayout::positionForIndex(std::size_t index) const {
    const auto& l = lines();
    if (l.empty())
        return {0, defaultFont().ascender()};
    std::size_t li = lineIndexForIndex(index);
    // A caret after a line break stands at the start of the next line; past the text, at the end of the last.
    int x = 0;
    int byte = impl_->shaped->lineIndex(li, impl_->shaped->toByte(std::min(index, text_.length())));
    PangoLayoutLine* pl = impl_->shaped->pangoLine(li, text_);
    pango_layout_line_index_to_x(pl, std::min(byte, pl->start_index + pl->length), 0, &x);
    PangoRectangle own;
    pango_layout_line_get_extents(pl, nullptr, &own);
    return {impl_->shaped->lineLeftEdges[li] + x / kScale, l[li].origin.y};
}

Rect TextLayout::caretRect(std::size_t index) const {
    Point p = positionForIndex(index);
    const auto& l = lines();
    double ascent = defaultFont().ascender(), descent = -defaultFont().descender();
    if (!l.empty()) {
        const Line& line = l[lineIndexForIndex(index)];
        ascent = line.ascent;
        descent = line.descent;
    }
    return {p.x, p.y - ascent, 2, ascent + descent};
}

std::size_t TextLayout::indexAtPoint(Point p) const {
    const auto& l = lines();
    if (l.empty())
        return 0;
    std::size_t li = 0;
    while (li + 1 < l.size() && p.y >= l[li].origin.y + l[li].descent)
        ++li;
    PangoLayoutLine* pl = impl_->shaped->pangoLine(li, text_);
    int index = 0, trailing = 0;
    pango_layout_line_x_to_index(pl, int((p.x - impl_->shaped->lineLeftEdges[li]) * kScale), &index,
                                 &trailing);
    std::size_t u16 = impl_->shaped->toU16(impl_->shaped->textByte(li, index));
    if (trailing > 0) {
        // Step over the character (a surrogate pair counts two).
        const std::u16string& text = text_.utf16();
        u16 += (u16 < text.size() && text[u16] >= 0xd800 && text[u16] <= 0xdbff) ? 2 : 1;
    }
    // A caret never stands after the line break that ends its line.
    const Line& line = l[li];
    if (u16 >= line.range.end() && line.range.length > 0 && li + 1 < l.size())
        u16 = line.range.end() - 1;
    return std::min(u16, text_.length());
}

std::size_t TextLayout::characterAtPoint(Point p) const {
    const auto& l = lines();
    for (std::size_t li = 0; li < l.size(); ++li) {
        const Line& line = l[li];
        if (p.y < line.origin.y - line.ascent || p.y >= line.origin.y + line.descent)
            continue;
        for (const GlyphRun& run : runs(li)) {
            double x = line.origin.x + run.x;
            if (p.x < x || p.x >= x + run.width)
                continue;
            PangoLayoutLine* pl = impl_->shaped->pangoLine(li, text_);
            int index = 0, trailing = 0;
            pango_layout_line_x_to_index(pl, int((p.x - impl_->shaped->lineLeftEdges[li]) * kScale), &index,
                                         &trailing);
            std::size_t u16 = impl_->shaped->toU16(impl_->shaped->textByte(li, index));
            return run.range.contains(u16) ? u16 : run.range.location;
        }
    }
    return Range::NotFound;
}

void TextLayout::draw(Context& context, Point origin) const {
    const auto& l = lines();
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    bool group = context.alpha() < 1;
    if (group)
        cairo_push_group(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    for (std::size_t i = 0; i < l.size(); ++i) {
        cairo_move_to(cr, origin.x + impl_->shaped->lineLeftEdges[i], origin.y + l[i].origin.y);
        pango_cairo_show_layout_line(cr, impl_->shaped->pangoLine(i, text_));
        drawDots(cr, runs(i), origin.x + l[i].origin.x, origin.y + l[i].origin.y, 1);
        for (const GlyphRun& run : runs(i)) {
            auto at = run.attributes.find(attr::Attachment);
            if (at == run.attributes.end())
                continue;
            auto* attachment = std::get_if<std::shared_ptr<TextAttachment>>(&at->second);
            if (attachment && *attachment && (*attachment)->image)
                context.drawImage(*(*attachment)->image,
                                  {origin.x + l[i].origin.x + run.x, origin.y + l[i].origin.y - run.ascent,
                                   run.width, run.ascent + run.descent});
        }
    }
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, context.alpha());
    }
    cairo_restore(cr);
}

double TextLayout::offsetForIndex(std::size_t line, std::size_t index) const {
    const auto& l = lines();
    if (line >= l.size())
        return 0;
    PangoLayoutLine* pl = impl_->shaped->pangoLine(line, text_);
    int byte =
        std::clamp(impl_->shaped->lineIndex(line, impl_->shaped->toByte(std::min(index, text_.length()))),
                   pl->start_index, pl->start_index + pl->length);
    int x = 0;
    pango_layout_line_index_to_x(pl, byte, 0, &x);
    return impl_->shaped->lineLeftEdges[line] + x / kScale - l[line].origin.x;
}

std::size_t TextLayout::indexForOffset(std::size_t line, double x) const {
    const auto& l = lines();
    if (line >= l.size())
        return text_.length();
    const Line& ln = l[line];
    if (x <= 0)
        return ln.range.location;
    if (x >= ln.width)
        return ln.range.end();
    PangoLayoutLine* pl = impl_->shaped->pangoLine(line, text_);
    int index = 0, trailing = 0;
    pango_layout_line_x_to_index(pl, int((x + ln.origin.x - impl_->shaped->lineLeftEdges[line]) * kScale),
                                 &index, &trailing);
    std::size_t u16 = impl_->shaped->toU16(impl_->shaped->textByte(line, index));
    if (trailing > 0) {
        const std::u16string& text = text_.utf16();
        u16 += (u16 < text.size() && text[u16] >= 0xd800 && text[u16] <= 0xdbff) ? 2 : 1;
    }
    return std::clamp(u16, ln.range.location, ln.range.end());
}

void TextLayout::drawLine(Context& context, std::size_t line, Point origin, const Color& color) const {
    const auto& l = lines();
    if (line >= l.size())
        return;
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    Color::RGBA c = color.rgba();
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * context.alpha());
    cairo_move_to(cr, origin.x - l[line].origin.x + impl_->shaped->lineLeftEdges[line], origin.y);
    pango_cairo_show_layout_line(cr, impl_->shaped->pangoLine(line, text_));
    drawDots(cr, runs(line), origin.x, origin.y, context.alpha());
    cairo_restore(cr);
}

} // namespace gfx
