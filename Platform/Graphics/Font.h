// A font by name and size, mapped to an installed free font of the same metrics class, with its metrics.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gfx {

class Font {
public:
    enum class Weight { UltraLight = 200, Light = 300, Regular = 400, Medium = 500, Bold = 700, Heavy = 900 };

    // The system font at 17 points.
    Font();
    Font(std::string family, double size, Weight weight = Weight::Regular, bool italic = false);

    // A font by the application's name ("HelveticaNeue-Bold", "Helvetica", "Courier", ...), or none when the
    // name is neither known nor an installed family.
    static std::optional<Font> named(std::string_view name, double size);
    // The named font, or the system font of that size when the name is unknown.
    static Font namedOrSystem(std::string_view name, double size);
    static Font system(double size);
    static Font boldSystem(double size);
    static Font italicSystem(double size);
    // Loads the installed fonts' configuration and starts reading the fonts, which the first text of this
    // thread waits for: called early (before any other use of the fonts), the reading goes on while the
    // program does its other setting up.
    static void prepare();

    // The name the font was asked for ("HelveticaNeue-Bold"), or the family for fonts made by family.
    const std::string& name() const { return name_; }
    // The installed family drawn with.
    const std::string& family() const { return family_; }
    double size() const { return size_; }
    Weight weight() const { return weight_; }
    bool isItalic() const { return italic_; }
    bool isBold() const { return weight_ >= Weight::Bold; }
    Font withSize(double size) const;

    // Metrics in points: ascender above the baseline (positive), descender below it (negative), the extra
    // gap between lines, and the height of a line (ascender - descender + leading).
    double ascender() const;
    double descender() const;
    double leading() const;
    double lineHeight() const;
    double capHeight() const;
    double xHeight() const;

    // Pango's description text of the font ("Liberation Sans Bold 14px" style), used by the text engine.
    std::string description() const;

    bool operator==(const Font& other) const {
        return family_ == other.family_ && size_ == other.size_ && weight_ == other.weight_ &&
               italic_ == other.italic_;
    }

private:
    struct Metrics {
        double ascender = 0, descender = 0, leading = 0, capHeight = 0, xHeight = 0;
    };
    const Metrics& metrics() const;

    std::string name_;
    std::string family_;
    double size_ = 17;
    Weight weight_ = Weight::Regular;
    bool italic_ = false;
    mutable std::optional<Metrics> metrics_;
};

} // namespace gfx
