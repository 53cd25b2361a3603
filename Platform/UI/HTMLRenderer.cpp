/*
 * Turns HTML into blocks of attributed text and images, or into one attributed string. parseHTML
 * has libxml2 build a tree and hands its root to a Builder, which walks it depth first, passing a
 * State of text styles down by value. Text has its white space collapsed, gathers in pending_
 * while its State stays the same, moves to current_ as one attributed run, and becomes a block in
 * flush(). Block elements, list items, images and rules flush at their borders, which keeps blocks
 * in document order. finish() flushes what is left and moves the result out, so it comes last.
 */
#include "Platform/UI/HTMLRenderer.h"

#include "Platform/Foundation/Hex.h"

#include <libxml/HTMLparser.h>
#include <libxml/uri.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace ui {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters because std::tolower is undefined for negative values, which the bytes of
    // UTF-8 text can be where char is signed.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// xmlGetProp returns a copy that the caller owns, so it is copied into a string and freed here. A
// missing attribute and an empty one both come back as an empty string.
std::string attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return {};
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}

std::string trimHtml(std::string_view s) {
    auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    auto end = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(begin, end - begin + 1));
}

// "#rgb", "#rrggbb", "rgb(r, g, b)" and the common colour names.
std::optional<gfx::Color> parseColor(std::string_view text) {
    std::string s = lower(trimHtml(text));
    auto hex = fnd::hexDigitValue;
    if (!s.empty() && s[0] == '#') {
        std::string digits = s.substr(1);
        // The short form doubles its digits: "#1af" becomes "11aaff" and then goes through the
        // same six-digit path.
        if (digits.size() == 3)
            digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
        if (digits.size() != 6 ||
            std::any_of(digits.begin(), digits.end(), [&](char c) { return hex(c) < 0; }))
            return std::nullopt;
        // Reads the two hex digits at i as a fraction of 255: "80" gives (8 * 16 + 0) / 255, about
        // 0.5.
        auto byte = [&](int i) {
            return (hex(digits[std::size_t(i)]) * 16 + hex(digits[std::size_t(i) + 1])) / 255.0;
        };
        return gfx::Color::rgb(byte(0), byte(2), byte(4));
    }
    if (s.rfind("rgb(", 0) == 0 && s.back() == ')') {
        int r = 0, g = 0, b = 0;
        // All three numbers must be read, so percentages fall through to no colour. Values outside
        // the range are clamped: rgb(300, -5, 0) is drawn as full red.
        if (std::sscanf(s.c_str(), "rgb(%d ,%d ,%d)", &r, &g, &b) == 3 ||
            std::sscanf(s.c_str(), "rgb(%d,%d,%d)", &r, &g, &b) == 3)
            return gfx::Color::rgb(std::clamp(r, 0, 255) / 255.0, std::clamp(g, 0, 255) / 255.0,
                                   std::clamp(b, 0, 255) / 255.0);
        return std::nullopt;
    }
    static const std::pair<const char*, gfx::Color> names[] = {
        {"black", gfx::Color::rgb(0, 0, 0)},
        {"white", gfx::Color::rgb(1, 1, 1)},
        {"red", gfx::Color::rgb(1, 0, 0)},
        {"green", gfx::Color::rgb(0, 128 / 255.0, 0)},
        {"blue", gfx::Color::rgb(0, 0, 1)},
        {"yellow", gfx::Color::rgb(1, 1, 0)},
        {"gray", gfx::Color::rgb(0.5, 0.5, 0.5)},
        {"grey", gfx::Color::rgb(0.5, 0.5, 0.5)},
        {"orange", gfx::Color::rgb(1, 165 / 255.0, 0)},
        {"purple", gfx::Color::rgb(0.5, 0, 0.5)},
        {"navy", gfx::Color::rgb(0, 0, 0.5)},
        {"maroon", gfx::Color::rgb(0.5, 0, 0)},
        {"silver", gfx::Color::rgb(0.75, 0.75, 0.75)},
    };
    for (const auto& [name, color] : names)
        if (s == name)
            return color;
    return std::nullopt;
}

// The colour of a style attribute's "color:" declaration.
std::optional<gfx::Color> styleColor(const std::string& style) {
    std::string s = lower(style);
    std::size_t at = 0;
    while ((at = s.find("color", at)) != std::string::npos) {
        // The word must start a declaration. In "background-color:red;color:#00f" the first match
        // follows a '-' and is passed over; the second follows a ';' and gives blue.
        bool own = at == 0 || s[at - 1] == ';' || s[at - 1] == ' ' || s[at - 1] == '\t';
        std::size_t colon = s.find_first_not_of(" \t", at + 5);
        if (own && colon != std::string::npos && s[colon] == ':') {
            std::size_t end = s.find(';', colon);
            // Without a closing ';' the count stays npos, which makes substr take the rest of the
            // string. The first "color:" declaration found decides, even when its value is no
            // known colour.
            return parseColor(
                std::string_view(s).substr(colon + 1, end == std::string::npos ? end : end - colon - 1));
        }
        at += 5;
    }
    return std::nullopt;
}

// The styles in force at a point of the tree. Equality over all fields decides whether two pieces
// of text can share a run, so a new field that affects attributes() must take part in it.
struct State {
    bool bold = false, italic = false, underline = false, strike = false, pre = false;
    double scale = 1;
    std::optional<gfx::Color> color;
    std::string link;
    int listDepth = 0;
    bool operator==(const State&) const = default;
};

class Builder {
public:
    Builder(const HTMLStyle& style, std::string base) : style_(style), base_(std::move(base)) {}

    // The flush picks up text after the last block border. The document is moved out, so the
    // builder is spent afterwards.
    HTMLDocument finish() {
        flush();
        return std::move(doc_);
    }

    // The node and its following siblings.
    void walk(xmlNode* first, const State& state) {
        for (xmlNode* node = first; node; node = node->next)
            visit(node, state);
    }

    // Other node types, such as comments, add nothing to the document.
    void visit(xmlNode* node, const State& state) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
            text(reinterpret_cast<const char*>(node->content), state);
        else if (node->type == XML_ELEMENT_NODE)
            element(node, state);
    }

private:
    // The state is taken by value: what a tag changes here reaches its descendants but not its
    // siblings.
    void element(xmlNode* node, State state) {
        std::string name = lower(reinterpret_cast<const char*>(node->name));
        static const char* const dropped[] = {
            "script", "style", "noscript", "form", "input",  "button", "select", "textarea", "iframe",
            "object", "embed", "template", "svg",  "canvas", "audio",  "video",  "frame",    "frameset"};
        // Returning before the walk drops the whole subtree, so the text inside a script or form
        // does not appear either.
        if (std::any_of(std::begin(dropped), std::end(dropped), [&](const char* d) { return name == d; }))
            return;
        if (name == "title") {
            if (node->children && node->children->content)
                doc_.title = trimHtml(reinterpret_cast<const char*>(node->children->content));
            return;
        }
        if (name == "head")
            return walkHead(node);
        if (name == "br") {
            lineBreak(state);
            return;
        }
        if (name == "img") {
            image(node);
            return;
        }
        // A rule only ends the text in progress; it adds no block of its own.
        if (name == "hr") {
            flush();
            return;
        }
        // A colour that cannot be parsed leaves the inherited one in place.
        if (auto color = styleColor(attribute(node, "style")))
            state.color = color;
        if (name == "b" || name == "strong" || name == "th")
            state.bold = true;
        else if (name == "i" || name == "em" || name == "cite" || name == "var")
            state.italic = true;
        else if (name == "u" || name == "ins")
            state.underline = true;
        else if (name == "s" || name == "strike" || name == "del")
            state.strike = true;
        else if (name == "font") {
            if (auto color = parseColor(attribute(node, "color")))
                state.color = color;
        } else if (name == "a") {
            std::string href = trimHtml(attribute(node, "href"));
            // Script links are never followed, so they are no links.
            if (!href.empty() && lower(href).rfind("javascript:", 0) != 0) {
                // The address is recorded when the tag is met, so a link without any text is
                // listed too, and one address used twice is listed twice.
                state.link = resolveURL(base_, href);
                doc_.links.push_back(state.link);
            }
        } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
            // The check on the digit above keeps the index within the six entries: "h2" gives
            // index 1, so a 16 point font grows to 24.
            static const double scales[] = {2, 1.5, 1.17, 1, 0.83, 0.67};
            state.bold = true;
            state.scale = scales[name[1] - '1'];
        } else if (name == "pre") {
            state.pre = true;
        }

        bool block = isBlock(name);
        // Lists flush for themselves instead of going through isBlock(), because their items need
        // a marker and an indent. Nested lists come back here through walk() with the depth
        // already raised.
        if (name == "ul" || name == "ol") {
            flush();
            state.listDepth++;
            int number = 0;
            for (xmlNode* item = node->children; item; item = item->next) {
                if (item->type == XML_ELEMENT_NODE &&
                    lower(reinterpret_cast<const char*>(item->name)) == "li") {
                    ++number;
                    // The flush has to come before indent_ is set, since it resets the indent to
                    // 0. At depth 2 with the default listIndent of 22 the item is indented by 44
                    // points.
                    flush();
                    indent_ = state.listDepth * style_.listIndent;
                    State itemState = state;
                    // The marker is ordinary text in the item's state. flush() strips trailing
                    // spaces and newlines but not tabs, so an empty item still yields a block with
                    // its marker.
                    append(name == "ol" ? std::to_string(number) + ".\t" : "\u2022\t", itemState);
                    walk(item->children, itemState);
                    flush();
                } else {
                    // White space between items passes through here too; it only sets
                    // pendingSpace_, which the next flush clears.
                    visit(item, state);
                }
            }
            flush();
            return;
        }
        // Flushing on both sides keeps the element's text apart from its neighbours. Inline
        // elements skip both and their text joins the block around them.
        if (block)
            flush();
        walk(node->children, state);
        if (block)
            flush();
    }

    // Takes only titles that are direct children of the head and ignores everything else there. If
    // there are several, the last one with content stays.
    void walkHead(xmlNode* head) {
        for (xmlNode* child = head->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE &&
                lower(reinterpret_cast<const char*>(child->name)) == "title" && child->children &&
                child->children->content)
                doc_.title = trimHtml(reinterpret_cast<const char*>(child->children->content));
    }

    // Expects a lower-case name, as element() passes it.
    static bool isBlock(const std::string& name) {
        static const char* const blocks[] = {"p",   "div",     "h1",      "h2",         "h3",      "h4",
                                             "h5",  "h6",      "li",      "blockquote", "pre",     "table",
                                             "tr",  "section", "article", "header",     "footer",  "dl",
                                             "dt",  "dd",      "figure",  "figcaption", "address", "main",
                                             "nav", "aside",   "center",  "body"};
        return std::any_of(std::begin(blocks), std::end(blocks), [&](const char* b) { return name == b; });
    }

    // Turns a state into text attributes. A link's colour wins over any colour from the markup and
    // it is underlined in any case; a base font that is bold or italic already stays so.
    gfx::Attributes attributes(const State& state) const {
        gfx::Font font(style_.font.family(), style_.font.size() * state.scale,
                       state.bold ? gfx::Font::Weight::Bold : style_.font.weight(),
                       state.italic || style_.font.isItalic());
        gfx::Attributes a{{gfx::attr::Font, font},
                          {gfx::attr::ForegroundColor,
                           !state.link.empty() ? style_.linkColor : state.color.value_or(style_.textColor)}};
        if (state.underline || !state.link.empty())
            a[gfx::attr::UnderlineStyle] = std::int64_t(gfx::UnderlineStyle::Single);
        if (state.strike)
            a[gfx::attr::StrikethroughStyle] = std::int64_t(1);
        if (!state.link.empty())
            a[gfx::attr::Link] = state.link;
        return a;
    }

    // Text with runs of white space made one space, none at the start of a line.
    void text(const char* content, const State& state) {
        if (!content)
            return;
        // Preformatted text skips the collapsing below and keeps its own spaces and line breaks.
        if (state.pre) {
            append(content, state);
            return;
        }
        std::string out;
        for (const char* p = content; *p; ++p) {
            if (std::isspace(static_cast<unsigned char>(*p))) {
                // A space is only noted here and written when a word follows, possibly in a later
                // text node. "a \n b" becomes "a b", and a space at the end of a block is dropped
                // by flush().
                pendingSpace_ = true;
                continue;
            }
            if (pendingSpace_ && !atLineStart_) {
                if (out.empty()) {
                    // The space between two runs is plain: a link or underline starts at its first word.
                    State plain = state;
                    plain.link.clear();
                    plain.underline = false;
                    // In "see <a>here</a>" this space has the same state as "see", so the runs are
                    // "see " and the underlined "here".
                    append(" ", plain);
                } else {
                    out += ' ';
                }
            }
            pendingSpace_ = false;
            out += *p;
            atLineStart_ = false;
        }
        if (!out.empty())
            append(out, state);
    }

    // Text of one state is gathered and goes into the block as one run when the state changes.
    void append(const std::string& s, const State& state) {
        // The old run must go out before pendingState_ is replaced, or its text would take on the
        // new style.
        if (!pending_.empty() && !(pendingState_ == state))
            appendPending();
        if (pending_.empty())
            pendingState_ = state;
        pending_ += s;
        // Preformatted text that ends in a newline also leaves the next text at a line start,
        // where leading white space is dropped.
        atLineStart_ = !s.empty() && s.back() == '\n';
    }

    void appendPending() {
        if (pending_.empty())
            return;
        // pendingState_ keeps its old value, which does no harm: append() sets it anew whenever
        // pending_ is empty.
        current_.append(gfx::AttributedString(pending_, attributes(pendingState_)));
        pending_.clear();
    }

    void lineBreak(const State& state) {
        append("\n", state);
        atLineStart_ = true;
        // White space before the break is forgotten, and that after it is dropped at the line
        // start: "a <br> b" becomes "a\nb".
        pendingSpace_ = false;
    }

    void image(xmlNode* node) {
        std::string src = trimHtml(attribute(node, "src"));
        if (src.empty())
            return;
        // Text before the picture has to become a block first, or it would end up after the
        // picture.
        flush();
        HTMLBlock block;
        block.kind = HTMLBlock::Kind::Image;
        block.source = resolveURL(base_, src);
        // std::atof reads the leading number, so "120px" gives 120. A missing or unreadable size
        // gives 0, and a negative one is raised to 0.
        block.width = std::max(0.0, std::atof(attribute(node, "width").c_str()));
        block.height = std::max(0.0, std::atof(attribute(node, "height").c_str()));
        block.alt = attribute(node, "alt");
        doc_.blocks.push_back(std::move(block));
    }

    // Ends the block in progress (trailing breaks and spaces dropped).
    void flush() {
        // The last run must be in current_ before its end is looked for.
        appendPending();
        const std::u16string& t = current_.utf16();
        std::size_t end = t.size();
        while (end > 0 && (t[end - 1] == u' ' || t[end - 1] == u'\n'))
            --end;
        // Text of nothing but spaces and breaks leaves no block, so empty paragraphs vanish.
        if (end > 0) {
            HTMLBlock block;
            block.text = current_.substring({0, end});
            if (indent_ > 0) {
                gfx::ParagraphStyle paragraph;
                paragraph.headIndent = indent_;
                // The first line starts further left to make room for the marker: with an indent
                // of 22 it begins at 22 - 17.6 = 4.4 points, and wrapped lines at 22.
                paragraph.firstLineHeadIndent = indent_ - style_.listIndent * 0.8;
                block.text.addAttribute(gfx::attr::ParagraphStyle, paragraph, {0, block.text.length()});
            }
            doc_.blocks.push_back(std::move(block));
        }
        // Everything that belongs to one block is reset, also when no block was made, so that no
        // indent or pending space carries over.
        current_ = {};
        indent_ = 0;
        atLineStart_ = true;
        pendingSpace_ = false;
    }

    // Held by reference: the style passed to the constructor has to outlive the builder.
    const HTMLStyle& style_;
    std::string base_;
    HTMLDocument doc_;
    gfx::AttributedString current_;
    std::string pending_;
    State pendingState_;
    double indent_ = 0;
    bool atLineStart_ = true, pendingSpace_ = false;
};

} // namespace

// The relative address comes back as it was written when there is no base or libxml2 cannot
// combine the two. xmlBuildURI allocates its result, which is freed here after copying.
std::string resolveURL(const std::string& base, const std::string& relative) {
    if (base.empty())
        return relative;
    xmlChar* built = xmlBuildURI(reinterpret_cast<const xmlChar*>(relative.c_str()),
                                 reinterpret_cast<const xmlChar*>(base.c_str()));
    if (!built)
        return relative;
    std::string out(reinterpret_cast<const char*>(built));
    xmlFree(built);
    return out;
}

HTMLDocument parseHTML(std::string_view html, const HTMLStyle& style, const std::string& baseURL) {
    Builder builder(style, baseURL);
    if (html.empty())
        return builder.finish();
    // No network access, no error output; broken markup is repaired as browsers do.
    htmlDocPtr doc =
        htmlReadMemory(html.data(), int(std::min<std::size_t>(html.size(), INT32_MAX)), nullptr, "UTF-8",
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!doc)
        return builder.finish();
    if (xmlNode* root = xmlDocGetRootElement(doc))
        builder.walk(root, {});
    // The tree can go before finish(), because the builder holds copies of the text and addresses
    // and no pointers into the tree.
    xmlFreeDoc(doc);
    return builder.finish();
}

gfx::AttributedString attributedStringFromHTML(std::string_view html, const HTMLStyle& style,
                                               const std::string& baseURL) {
    HTMLDocument doc = parseHTML(html, style, baseURL);
    gfx::AttributedString out;
    for (const HTMLBlock& block : doc.blocks) {
        // Declared outside the condition so that piece can refer to either this or the block's own
        // text without a copy. It stays empty for text blocks.
        gfx::AttributedString alt;
        if (block.kind != HTMLBlock::Kind::Text)
            alt = gfx::AttributedString(block.alt, {{gfx::attr::Font, style.font},
                                                    {gfx::attr::ForegroundColor, style.textColor}});
        const gfx::AttributedString& piece = block.kind == HTMLBlock::Kind::Text ? block.text : alt;
        // An image without alternative text is skipped before the separator is added, so it leaves
        // no blank line.
        if (piece.length() == 0)
            continue;
        // The separator takes the attributes of the character before it, so it keeps the font and
        // paragraph style of the block it ends. Blocks "A" and "B" give "A\nB".
        if (out.length() > 0)
            out.append(gfx::AttributedString("\n", out.attributesAt(out.length() - 1)));
        out.append(piece);
    }
    return out;
}

} // namespace ui
