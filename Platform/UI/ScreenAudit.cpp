#include "Platform/UI/ScreenAudit.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Compositor.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <limits>
#include <typeinfo>

namespace ui {

namespace {

double linearChannel(double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(double r, double g, double b) {
    return 0.2126 * linearChannel(r) + 0.7152 * linearChannel(g) + 0.0722 * linearChannel(b);
}

double ratioOfLuminances(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The luminance of each 8-bit channel value's share, looked up rather than raised to 2.4 per pixel.
struct LuminanceTable {
    std::array<double, 256> linear{};
    LuminanceTable() {
        for (int i = 0; i < 256; ++i)
            linear[std::size_t(i)] = linearChannel(i / 255.0);
    }
    double operator()(std::uint32_t pixel) const {
        return 0.2126 * linear[(pixel >> 16) & 0xff] + 0.7152 * linear[(pixel >> 8) & 0xff] +
               0.0722 * linear[pixel & 0xff];
    }
};

// A painted screen's pixels (opaque, so premultiplying changes nothing).
class Pixels {
public:
    explicit Pixels(const gfx::Image& image)
        : data_(cairo_image_surface_get_data(image.surface())),
          stride_(cairo_image_surface_get_stride(image.surface())), width_(image.pixelWidth()),
          height_(image.pixelHeight()), scale_(image.scale()) {}
    std::uint32_t at(int x, int y) const {
        return *reinterpret_cast<const std::uint32_t*>(data_ + std::ptrdiff_t(y) * stride_ +
                                                       std::ptrdiff_t(x) * 4) &
               0xffffffu;
    }
    int width() const { return width_; }
    int height() const { return height_; }
    double scale() const { return scale_; }

private:
    const unsigned char* data_;
    int stride_, width_, height_;
    double scale_;
};

std::string demangled(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : type.name();
    std::free(name);
    return result;
}

const View& auditRootOf(const View& view) {
    const View* root = &view;
    while (root->superviewPointer())
        root = root->superviewPointer();
    return *root;
}

// The rectangle of the view's coordinates on the screen (the box around it where its window turns it).
Rect screenRect(const View& view, const Rect& inView) {
    const View& root = auditRootOf(view);
    Rect inWindow = view.convertRectTo(inView, nullptr);
    Rect rb = root.bounds();
    Rect result;
    bool first = true;
    for (Point corner : {Point{inWindow.minX(), inWindow.minY()}, Point{inWindow.maxX(), inWindow.minY()},
                         Point{inWindow.minX(), inWindow.maxY()}, Point{inWindow.maxX(), inWindow.maxY()}}) {
        Point p = root.transform().apply(Point{corner.x - rb.midX(), corner.y - rb.midY()}) + root.center();
        Rect dot{p.x, p.y, 0, 0};
        if (first)
            result = dot;
        else {
            double x1 = std::min(result.minX(), p.x), y1 = std::min(result.minY(), p.y);
            result = {x1, y1, std::max(result.maxX(), p.x) - x1, std::max(result.maxY(), p.y) - y1};
        }
        first = false;
    }
    return result;
}

std::string screenOf(const View& view) {
    for (const View* v = &view; v; v = v->superviewPointer())
        if (auto* controller = dynamic_cast<const ViewController*>(v->nextResponder()))
            return demangled(typeid(*controller));
    return {};
}

std::string describeView(const View& view, const Rect& onScreen) {
    return fmt::format("{} ({:g}, {:g}, {:g}, {:g})", view.className(), std::round(onScreen.x()),
                       std::round(onScreen.y()), std::round(onScreen.width()), std::round(onScreen.height()));
}

// A label that shows, with what bounds it on the screen.
struct ShownLabel {
    Label* label;
    Rect onScreen;
    Rect visible;      // what of it is not clipped away
    Rect cutting;      // what clips it other than scrolling: its clipping views up to the nearest scroll view
    std::size_t order; // where it comes in the drawing of its window: views later in the order lie over it
};

// A navigation bar or toolbar over the content, and where it comes in the drawing.
struct ShownBar {
    Bar* bar;
    Rect onScreen;
    std::size_t order;
};

// A text field that shows a text of its own (not a placeholder) and is not being edited, where its text lies
// still, with where it lies on the screen.
struct ShownField {
    TextField* field;
    Rect onScreen;
};

struct Collected {
    std::vector<ShownLabel> labels;
    std::vector<ShownField> fields;
    std::vector<ShownBar> bars;
    std::size_t order = 0;
};

void collectLabels(View& view, double alpha, Rect visible, Rect cutting, Collected& out) {
    if (view.isHidden())
        return;
    alpha *= view.alpha();
    if (alpha < 0.01)
        return;
    Rect own = screenRect(view, view.bounds());
    std::size_t order = out.order++;
    if (auto* label = dynamic_cast<Label*>(&view); label && !label->text().empty()) {
        Rect shows = own.intersection(visible);
        if (!shows.isEmpty())
            out.labels.push_back({label, own, shows, cutting, order});
    }
    if (auto* bar = dynamic_cast<Bar*>(&view))
        out.bars.push_back({bar, own.intersection(visible), order});
    auto& fields = out.fields;
    if (auto* field = dynamic_cast<TextField*>(&view); field && !field->text().empty() && !field->isEditing())
        if (!own.intersection(visible).isEmpty())
            fields.push_back({field, own});
    if (view.clipsToBounds()) {
        visible = visible.intersection(own);
        cutting = dynamic_cast<ScrollView*>(&view) ? Rect{-1e9, -1e9, 2e9, 2e9} : cutting.intersection(own);
    }
    if (visible.isEmpty())
        return;
    for (const ViewPtr& sub : view.subviews())
        collectLabels(*sub, alpha, visible, cutting, out);
}

// What of a label a bar drawn over it leaves to read. The list of a screen runs on under its translucent
// bars; what lies there is read once it is scrolled out, not through the bar. A bar that spans the label's
// width takes its top or its bottom off; one that does not is left to the pixels to judge.
Rect uncoveredByBars(const ShownLabel& shown, const std::vector<ShownBar>& bars) {
    Rect visible = shown.visible;
    for (const ShownBar& bar : bars) {
        if (bar.order < shown.order || visible.isEmpty())
            continue;
        Rect over = bar.onScreen.intersection(visible);
        if (over.isEmpty() || over.minX() > visible.minX() || over.maxX() < visible.maxX())
            continue;
        // The label's own bar (a title, an item's text) is the bar's content, not covered by it.
        bool inside = false;
        for (const View* v = shown.label; v && !inside; v = v->superviewPointer())
            inside = v == bar.bar;
        if (inside)
            continue;
        if (over.minY() <= visible.minY() && over.maxY() >= visible.maxY())
            visible = {};
        else if (over.minY() <= visible.minY())
            visible = {visible.minX(), over.maxY(), visible.width(), visible.maxY() - over.maxY()};
        else if (over.maxY() >= visible.maxY())
            visible = {visible.minX(), visible.minY(), visible.width(), over.minY() - visible.minY()};
    }
    return visible;
}

bool isKeyLike(std::string_view text) {
    bool letter = false;
    for (char c : text) {
        if (std::islower(static_cast<unsigned char>(c)))
            letter = true;
        else if (!std::isdigit(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '-')
            return false;
    }
    return letter;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Why the text reads as a localisation key rather than words, or nothing.
std::string keyProblem(const std::string& text, const std::map<std::string, std::string, std::less<>>& table,
                       const std::set<std::string, std::less<>>& missing) {
    std::string low = lowered(text);
    if (isKeyLike(low) && missing.count(low))
        return "localisation key without a text";
    if (isKeyLike(low))
        if (auto it = table.find(low); it != table.end() && lowered(it->second) != low)
            return "localisation key shown in place of its text";
    std::string asKey = low;
    std::replace(asKey.begin(), asKey.end(), ' ', '_');
    if (asKey != low && table.count(asKey))
        return "placeholder text spelling its localisation key";
    return {};
}

struct Contrast {
    double ratio = 0;
    std::size_t drawn = 0; // pixels the text changes
};

// How the text's pixels stand out from what lies behind them: most of the changed pixels must reach the ratio
// (anti-aliased edges blend in and count for less).
Contrast contrastOf(const Pixels& shown, const Pixels& behind, const Rect& onScreen,
                    const LuminanceTable& lum) {
    double s = shown.scale();
    int x1 = std::max(0, int(std::floor(onScreen.minX() * s))),
        y1 = std::max(0, int(std::floor(onScreen.minY() * s)));
    int x2 = std::min(shown.width(), int(std::ceil(onScreen.maxX() * s)));
    int y2 = std::min(shown.height(), int(std::ceil(onScreen.maxY() * s)));
    std::vector<double> ratios;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) {
            std::uint32_t a = shown.at(x, y), b = behind.at(x, y);
            if (a != b)
                ratios.push_back(ratioOfLuminances(lum(a), lum(b)));
        }
    Contrast result;
    result.drawn = ratios.size();
    if (ratios.empty())
        return result;
    auto high = ratios.begin() + std::ptrdiff_t(ratios.size() * 9 / 10);
    std::nth_element(ratios.begin(), high, ratios.end());
    result.ratio = *high;
    return result;
}

// What lies behind a text that changes no pixel: the middle luminance of the area.
double medianLuminance(const Pixels& pixels, const Rect& onScreen, const LuminanceTable& lum) {
    double s = pixels.scale();
    std::vector<double> values;
    for (int y = std::max(0, int(onScreen.minY() * s));
         y < std::min(pixels.height(), int(onScreen.maxY() * s)); ++y)
        for (int x = std::max(0, int(onScreen.minX() * s));
             x < std::min(pixels.width(), int(onScreen.maxX() * s)); ++x)
            values.push_back(lum(pixels.at(x, y)));
    if (values.empty())
        return 0;
    auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

bool reachesPast(const Rect& inner, const Rect& outer) {
    constexpr double Slack = 1;
    return inner.minX() < outer.minX() - Slack || inner.maxX() > outer.maxX() + Slack ||
           inner.minY() < outer.minY() - Slack || inner.maxY() > outer.maxY() + Slack;
}

} // namespace

double contrastRatio(gfx::Color a, gfx::Color b) {
    auto ca = a.rgba(), cb = b.rgba();
    return ratioOfLuminances(relativeLuminance(ca.red, ca.green, ca.blue),
                             relativeLuminance(cb.red, cb.green, cb.blue));
}

std::string ScreenFinding::describe() const {
    return fmt::format("{}: {} \"{}\": {}", screen.empty() ? "(no screen)" : screen, view, text, problem);
}

std::vector<ScreenFinding> auditScreen(Compositor& compositor) {
    std::vector<ShownLabel> labels;
    std::vector<ShownField> fields;
    std::string frontScreen;
    for (Window* window : Application::shared().windowsByLevel()) {
        Rect screen = Screen::main().bounds();
        Collected collected;
        collectLabels(*window, 1, screen, screen, collected);
        for (ShownLabel& shown : collected.labels) {
            shown.visible = uncoveredByBars(shown, collected.bars);
            if (!shown.visible.isEmpty())
                labels.push_back(shown);
        }
        fields.insert(fields.end(), collected.fields.begin(), collected.fields.end());
        if (!collected.labels.empty())
            frontScreen = screenOf(*collected.labels.back().label);
    }

    compositor.renderFrame();
    gfx::ImagePtr shownImage = compositor.snapshot();
    for (const ShownLabel& shown : labels)
        shown.label->setDrawsText(false);
    compositor.renderFrame();
    gfx::ImagePtr behindImage = compositor.snapshot();
    for (const ShownLabel& shown : labels)
        shown.label->setDrawsText(true);
    compositor.renderFrame();

    std::vector<ScreenFinding> findings;
    if (!shownImage || !behindImage)
        return findings;
    Pixels shownPixels(*shownImage), behindPixels(*behindImage);
    static const LuminanceTable luminance;
    auto bundle = fnd::Bundle::main();
    auto table = bundle->entriesOfTable();
    auto missing = bundle->missingKeys();
    for (const ShownLabel& shown : labels) {
        Label& label = *shown.label;
        ScreenFinding finding{screenOf(label), describeView(label, shown.onScreen), label.text(), {}};
        auto report = [&](std::string problem) {
            finding.problem = std::move(problem);
            findings.push_back(finding);
        };
        Contrast contrast = contrastOf(shownPixels, behindPixels, shown.visible, luminance);
        if (contrast.drawn == 0) {
            // Nothing drawn: a text in the very colour of what lies behind it, or one covered by another
            // view.
            double behind = medianLuminance(behindPixels, shown.visible, luminance);
            auto c = label.textColor().rgba();
            double ratio = ratioOfLuminances(relativeLuminance(c.red, c.green, c.blue), behind);
            if (ratio < 1.5)
                report(fmt::format("contrast {:.1f}:1", ratio));
            continue;
        }
        if (contrast.ratio < MinimumTextContrast)
            report(fmt::format("contrast {:.1f}:1", contrast.ratio));
        if (!label.mayTruncate() && label.isTruncated())
            report("cut off");
        else if (Rect text = screenRect(label, label.drawnTextRect()); reachesPast(text, shown.cutting))
            report("cut off at the edge of what holds it");
        if (std::string problem = keyProblem(label.text(), table, missing); !problem.empty())
            report(problem);
    }
    for (const ShownField& shown : fields)
        if (shown.field->isTruncated())
            findings.push_back({screenOf(*shown.field), describeView(*shown.field, shown.onScreen),
                                shown.field->isSecureTextEntry() ? std::string("(secure)") : shown.field->text(),
                                "cut off"});
    for (const std::string& name : Application::shared().takeMissingImageNames())
        findings.push_back({frontScreen, "picture", name, "picture did not load"});
    return findings;
}

} // namespace ui
