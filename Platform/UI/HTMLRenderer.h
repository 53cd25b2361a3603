// HTML into attributed text: the subset that event texts use (paragraphs, headings, bold, italic, underline,
// links, lists, line breaks, images, font colours), parsed by libxml2's forgiving HTML parser. Scripts,
// styles and forms are dropped, never run.
#pragma once

#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Font.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct HTMLStyle {
    gfx::Font font = gfx::Font("Helvetica", 16);
    gfx::Color textColor = gfx::Color::black();
    gfx::Color linkColor = gfx::Color::rgb(0, 122 / 255.0, 1);
    // Space after a paragraph, heading or list, in points.
    double paragraphSpacing = 10;
    // How far list items are indented.
    double listIndent = 22;
};

// A piece of a document in reading order: a run of text blocks, or an image on a line of its own.
struct HTMLBlock {
    enum class Kind { Text, Image };
    Kind kind = Kind::Text;
    gfx::AttributedString text;
    // Images: the address resolved against the base, the size the markup asks for (0 when it does not say),
    // and the alternative text.
    std::string source;
    double width = 0, height = 0;
    std::string alt;
};

struct HTMLDocument {
    std::string title;
    std::vector<HTMLBlock> blocks;
    // Every link in the text (resolved), in order.
    std::vector<std::string> links;
};

// Links and image addresses are resolved against baseURL; "javascript:" links are dropped.
HTMLDocument parseHTML(std::string_view html, const HTMLStyle& style = {}, const std::string& baseURL = {});

// The whole text as one attributed string; images are left out (their alternative text stays when they
// have one).
gfx::AttributedString attributedStringFromHTML(std::string_view html, const HTMLStyle& style = {},
                                               const std::string& baseURL = {});

// An address relative to a base ("../a.png" against "http://h/x/y.html"), as a browser resolves it.
std::string resolveURL(const std::string& base, const std::string& relative);

} // namespace ui
