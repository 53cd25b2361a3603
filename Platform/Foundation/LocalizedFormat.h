// printf-style formats of the string tables ("%@", "%d", "%lld", "%lu", "%1$@") filled safely from typed
// arguments: a format from a table can never read past, or misread, its arguments.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace fnd {

class FormatArgument {
public:
    FormatArgument(std::string_view text) : value_(std::string(text)) {}
    FormatArgument(const std::string& text) : value_(text) {}
    FormatArgument(const char* text) : value_(std::string(text ? text : "")) {}
    template <std::integral T>
    requires(!std::same_as<T, char>) FormatArgument(T number) {
        if constexpr (std::is_signed_v<T>)
            value_ = static_cast<std::int64_t>(number);
        else
            value_ = static_cast<std::uint64_t>(number);
    }

    const std::variant<std::string, std::int64_t, std::uint64_t>& value() const { return value_; }

private:
    std::variant<std::string, std::int64_t, std::uint64_t> value_;
};

// Conversions: %@ and %s take the text (an integer argument shows as its decimal text); %d %i %u %x %X take
// the integer (a text argument shows as itself), with length modifiers (h, hh, l, ll, q, z, j, t) accepted
// and ignored since arguments keep their own width; flags "-", "0", "+", " " and a width apply; "%%" is "%";
// "%n$" picks argument n (from 1). A placeholder with no argument, or one not listed here, stays as written.
std::string formatLocalizedArguments(std::string_view format, std::span<const FormatArgument> arguments);

template <typename... Args> std::string formatLocalized(std::string_view format, const Args&... args) {
    const std::array<FormatArgument, sizeof...(Args)> list{FormatArgument(args)...};
    return formatLocalizedArguments(format, list);
}

} // namespace fnd
