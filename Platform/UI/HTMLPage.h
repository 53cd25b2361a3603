// A web page laid out and drawn by litehtml (HTML and CSS) on our drawing context: fonts and text through
// Pango, images handed in by the owner once fetched. Nothing in the page runs.
#pragma once

#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

#include <memory>
#include <string>
#include <vector>

namespace gfx {
class Context;
}

namespace ui {

class HTMLPage {
public:
    struct Style {
        gfx::Font font = gfx::Font("Helvetica", 16);
        gfx::Color textColor = gfx::Color::black();
        gfx::Color linkColor = gfx::Color::rgb(0, 122 / 255.0, 1);
        // Space around the page's body, in points.
        double margin = 12;
    };

    // Links, images and style sheets resolve against baseURL (a <base> in the page wins).
    HTMLPage(const std::string& html, const std::string& baseURL, const Style& style);
    ~HTMLPage();
    HTMLPage(const HTMLPage&) = delete;
    HTMLPage& operator=(const HTMLPage&) = delete;

    std::string title() const;
    // The visible text, a line per block.
    std::string text() const;
    // Every link's address (resolved), in document order; "javascript:" links are left out.
    std::vector<std::string> links() const;
    // The addresses of the pictures the page shows (resolved), in order, each once.
    const std::vector<std::string>& imageSources() const;
    // A fetched picture: the next layout gives it its room.
    void setImage(const std::string& url, gfx::ImagePtr image);

    // Lays the page out at the width (points); returns the height it takes.
    double layout(double width, double viewportHeight);
    gfx::Size size() const;
    // Draws the part of the page inside `clip` (page coordinates) with the page's origin at `origin`.
    void draw(gfx::Context& context, gfx::Point origin, const gfx::Rect& clip);
    // Where the link under the point goes, or nothing.
    std::string linkAtPoint(gfx::Point point) const;

private:
    class Container;
    std::unique_ptr<Container> container_;
};

} // namespace ui
