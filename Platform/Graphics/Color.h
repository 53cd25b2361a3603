// A colour in the RGB or grey colour space, with the blend and lightness questions screens ask of it.
#pragma once

#include <array>
#include <cstddef>

namespace gfx {

class Color {
public:
    enum class Space { RGB, Grey };

    struct RGBA {
        double red = 0;
        double green = 0;
        double blue = 0;
        double alpha = 0;
        bool operator==(const RGBA&) const = default;
    };

    // Transparent black.
    constexpr Color() = default;

    static constexpr Color rgb(double red, double green, double blue, double alpha = 1) {
        return Color(Space::RGB, {red, green, blue, alpha});
    }
    static constexpr Color grey(double white, double alpha = 1) {
        return Color(Space::Grey, {white, alpha, 0, 0});
    }
    static constexpr Color black() { return rgb(0, 0, 0, 1); }
    static constexpr Color white() { return rgb(1, 1, 1, 1); }
    static constexpr Color clear() { return rgb(0, 0, 0, 0); }

    constexpr Space space() const { return space_; }
    // RGB: red, green, blue, alpha; grey: white, alpha.
    constexpr std::size_t componentCount() const { return space_ == Space::RGB ? 4 : 2; }
    constexpr double component(std::size_t index) const {
        return index < componentCount() ? components_[index] : 0;
    }
    constexpr double alpha() const { return components_[componentCount() - 1]; }

    constexpr RGBA rgba() const {
        if (space_ == Space::Grey)
            return {components_[0], components_[0], components_[0], components_[1]};
        return {components_[0], components_[1], components_[2], components_[3]};
    }

    constexpr Color withAlpha(double alpha) const {
        Color copy = *this;
        copy.components_[componentCount() - 1] = alpha;
        return copy;
    }

    // Relative luminance of the RGB form; alpha does not count.
    constexpr double luminance() const {
        RGBA c = rgba();
        return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
    }
    constexpr bool isLight() const { return luminance() > 0.5; }

    // Component-wise blend in the receiver's space, amount unclamped; colours of different component counts
    // cannot be blended, so the receiver comes back unchanged.
    constexpr Color interpolateWithColor(const Color& other, double amount) const {
        if (other.componentCount() != componentCount())
            return *this;
        Color result = *this;
        for (std::size_t i = 0; i < componentCount(); ++i)
            result.components_[i] = (1 - amount) * components_[i] + amount * other.components_[i];
        return result;
    }

    constexpr bool operator==(const Color& other) const {
        if (space_ != other.space_)
            return false;
        for (std::size_t i = 0; i < componentCount(); ++i)
            if (components_[i] != other.components_[i])
                return false;
        return true;
    }

private:
    constexpr Color(Space space, std::array<double, 4> components)
        : space_(space), components_(components) {}

    Space space_ = Space::RGB;
    std::array<double, 4> components_{0, 0, 0, 0};
};

} // namespace gfx
