/*
 * Turns one server address into the list of addresses to fetch. Plain addresses are answered by a
 * hand-written check; the others go through libcurl's URL parser, and their query then selects a
 * ratio variant, a set of tiles or the address unchanged. The ratio codes are worked out from the
 * main screen and the configuration on first use and kept under a mutex until they are reset. An
 * empty list means that the address could not be read or its variant could not be built.
 */
#include "Base/Core/URLParams.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/ScreenDescription.h"
#include "Base/Core/TilePaths.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Net/CurlLibrary.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// Beyond this a tiled image is hostile or broken; fetching it would exhaust memory first.
constexpr std::size_t maximumTiles = 100000;

// unique_ptr calls this for non-null handles only, so the cleanup function is not reached when the
// library did not load.
struct URLRelease {
    void operator()(CURLU* url) const { net::curlForURLs().curl_url_cleanup(url); }
};

// Null when libcurl could not be loaded: every address then reads as malformed.
struct URLHandle {
    std::unique_ptr<CURLU, URLRelease> handle{net::curlForURLs().error.empty() ? net::curlForURLs().curl_url()
                                                                               : nullptr};

    // A part that is absent or cannot be read gives nothing. The text libcurl returns is allocated
    // for the caller, so it is copied and then released with curl_free.
    std::optional<std::string> get(CURLUPart part) const {
        char* value = nullptr;
        if (net::curlForURLs().curl_url_get(handle.get(), part, &value, 0) != CURLUE_OK || !value)
            return std::nullopt;
        std::string text(value);
        net::curlForURLs().curl_free(value);
        return text;
    }
};

std::optional<URLHandle> parse(std::string_view address) {
    URLHandle url;
    if (!url.handle)
        return std::nullopt;
    // libcurl needs a terminated string, which a view does not promise. The flag below accepts
    // schemes that libcurl itself cannot transfer.
    std::string text(address);
    if (net::curlForURLs().curl_url_set(url.handle.get(), CURLUPART_URL, text.c_str(),
                                        CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    return url;
}

// Pairs with a non-empty key and value; a later pair replaces an earlier one.
std::map<std::string, std::string, std::less<>> queryParameters(std::string_view query) {
    std::map<std::string, std::string, std::less<>> parameters;
    std::size_t start = 0;
    // The bound includes the end because start equals the size after a trailing "&"; substr then
    // gives an empty part, which is skipped.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        std::string_view part =
            query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        auto equals = part.find('=');
        // Both sides must be non-empty: "w=512&h=&=3&l=2" keeps only w and l. Values stay as they
        // are written, without percent decoding.
        if (equals != std::string_view::npos && equals > 0 && equals + 1 < part.size())
            parameters[std::string(part.substr(0, equals))] = std::string(part.substr(equals + 1));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return parameters;
}

// The extension of a path's last component ("png" of "/a/b.png"), without the dot; nothing when it has none.
std::optional<std::string_view> pathExtension(std::string_view path) {
    auto slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = last.rfind('.');
    // A dot in first place marks a hidden name rather than an extension, so "/a/.png" has none,
    // while "/a/b." has an empty one.
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return last.substr(dot + 1);
}

// A text's integer value as the platform reads it: white space, a sign, digits; 0 when there are none.
long long integerValue(const std::string& text) {
    // strtoll stops at the first character that does not fit, so "512px" gives 512, and it clamps
    // values out of range to the limits of long long.
    return std::strtoll(text.c_str(), nullptr, 10);
}

// With code "075", "/img/a.png" becomes "/img/a_075.png" up to version 3 and stays "/img/a.png"
// from version 4 on. Any failure while the new address is put together gives an empty list.
std::vector<std::string> ratioVariant(const URLHandle& url, const std::string& code, unsigned version) {
    std::string path = url.get(CURLUPART_PATH).value_or("/");
    auto extension = pathExtension(path);
    // The extra 1 takes the dot away with the extension.
    std::string stem = extension ? path.substr(0, path.size() - extension->size() - 1) : path;
    std::string type(extension.value_or(""));
    std::string newPath =
        version <= 3 ? fmt::format("{}_{}.{}", stem, code, type) : fmt::format("{}.{}", stem, type);

    // Scheme, host and the new path only: port, user, query and fragment are dropped.
    URLHandle result;
    auto scheme = url.get(CURLUPART_SCHEME);
    auto host = url.get(CURLUPART_HOST);
    if (!result.handle || !scheme || !host ||
        net::curlForURLs().curl_url_set(result.handle.get(), CURLUPART_SCHEME, scheme->c_str(),
                                        CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
        net::curlForURLs().curl_url_set(result.handle.get(), CURLUPART_HOST, host->c_str(), 0) != CURLUE_OK ||
        net::curlForURLs().curl_url_set(result.handle.get(), CURLUPART_PATH, newPath.c_str(), 0) != CURLUE_OK)
        return {};
    auto text = result.get(CURLUPART_URL);
    return text ? std::vector<std::string>{*text} : std::vector<std::string>{};
}

// Each level halves the scale of the one before and is cut into squares of 256. For 1024 x 512
// with two levels, level 0 has 4 x 2 tiles and level 1 has 2 x 1, so ten addresses come back,
// column by column within a level.
std::vector<std::string> tiles(std::string_view address, const URLHandle& url, long long width,
                               long long height, long long levels) {
    if (levels <= 0)
        return {};
    // The base is the address up to its query; a fragment after the query goes with it.
    std::string_view base = address.substr(0, address.find('?'));
    std::string path = url.get(CURLUPART_PATH).value_or("");
    auto extension = pathExtension(path);
    // The path comes from the parser but the base from the raw text, and the two can differ. The
    // extension is cut off only where the raw text really ends with it.
    bool typed = extension && base.ends_with(fmt::format(".{}", *extension));
    std::string_view stem = typed ? base.substr(0, base.size() - extension->size() - 1) : base;
    std::string type(typed ? *extension : "");

    std::vector<std::string> result;
    std::size_t count = 0;
    for (long long level = 0; level < levels; ++level) {
        double factor = std::pow(2.0, static_cast<double>(level));
        // This is the index of the last column, not the number of columns. Subtracting 1 keeps an
        // exact fit from opening another tile: 512 gives 511 / 256 = 1, so columns 0 and 1, while
        // 513 gives 2.
        auto columns = static_cast<long long>((static_cast<double>(width) - 1) / (256 * factor));
        auto rows = static_cast<long long>((static_cast<double>(height) - 1) / (256 * factor));
        if (columns < 0 || rows < 0)
            continue;
        auto limit = static_cast<long long>(maximumTiles);
        // Both sides are checked before they are multiplied, which keeps the product small. The
        // count runs across levels and grows by at least one for each level that gets here, so it
        // also bounds an absurd number of levels. Going over drops the whole list, not just the
        // rest.
        if (columns >= limit || rows >= limit ||
            (count += static_cast<std::size_t>(columns + 1) * static_cast<std::size_t>(rows + 1)) >
                maximumTiles) {
            fnd::log("Too many tiles for {}", address);
            return {};
        }
        // The scale 1 / factor ends up in the name as thousandths: 1000 for level 0, 500 for level
        // 1, 250 for level 2.
        for (long long column = 0; column <= columns; ++column)
            for (long long row = 0; row <= rows; ++row)
                result.push_back(tilePathForfilePath(stem, type, 1 / factor,
                                                     static_cast<unsigned long>(column),
                                                     static_cast<unsigned long>(row)));
    }
    return result;
}

// Guards both kept codes.
std::mutex ratioMutex;
std::optional<std::string> portraitCode, landscapeCode;

// The lock is held while the code is worked out, so concurrent first calls compute it once. The
// screen's own mutex is taken inside this one; code that holds the screen's mutex must not call in
// here. A new screen or configuration has no effect until resetRatioCodes runs.
std::string keptRatioCode(std::optional<std::string>& kept, bool portrait) {
    std::lock_guard lock(ratioMutex);
    if (!kept) {
        gfx::Rect frame = universalFrame();
        // The universal frame is portrait, so landscape is its inverse: 375 x 667 gives about 0.56
        // and 1.78.
        double target = portrait ? frame.width() / frame.height() : frame.height() / frame.width();
        kept = ratioCode(target, HVAppConfig::current()->supportedRatios());
    }
    return *kept;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True for an address that is plainly well formed and has no parameters: a scheme, a host named by letters,
// digits and hyphens in dot-separated labels (the last not all digits), a port of 1 to 65535, and a path of
// unreserved characters, sub-delimiters and escapes without dot segments. The URL parser reads every such
// address as it stands; anything else is left to it.
bool isPlainAddress(std::string_view address) {
    if (address.size() > 4096)
        return false;
    std::size_t at = 0;
    if (address.empty() || !isLetter(address[0]))
        return false;
    while (at < address.size() && (isLetter(address[at]) || isDigit(address[at]) || address[at] == '+' ||
                                   address[at] == '-' || address[at] == '.'))
        ++at;
    if (address.substr(at, 3) != "://")
        return false;
    at += 3;
    bool label = false, lastAllDigits = true;
    for (; at < address.size() && address[at] != ':' && address[at] != '/'; ++at) {
        char c = address[at];
        if (c == '.') {
            if (!label)
                return false;
            label = false;
            lastAllDigits = true;
        } else if (isLetter(c) || isDigit(c) || c == '-') {
            label = true;
            lastAllDigits = lastAllDigits && isDigit(c);
        } else {
            return false;
        }
    }
    if (!label || lastAllDigits)
        return false;
    if (at < address.size() && address[at] == ':') {
        std::size_t start = ++at;
        unsigned port = 0;
        // Stopping after five digits keeps the number at 99999 or less. A sixth digit is left in
        // place and fails the test for "/" below.
        for (; at < address.size() && isDigit(address[at]) && at - start < 5; ++at)
            port = port * 10 + unsigned(address[at] - '0');
        if (at == start || port == 0 || port > 65535)
            return false;
    }
    if (at == address.size())
        return true;
    if (address[at] != '/')
        return false;
    std::size_t segment = at + 1;
    // Runs one step past the last character so that the final segment is checked for "." and ".."
    // as well.
    for (++at; at <= address.size(); ++at) {
        if (at == address.size() || address[at] == '/') {
            std::string_view part = address.substr(segment, at - segment);
            if (part == "." || part == "..")
                return false;
            segment = at + 1;
            continue;
        }
        char c = address[at];
        if (c == '%') {
            if (at + 2 >= address.size() || !isHex(address[at + 1]) || !isHex(address[at + 2]))
                return false;
            // Steps over the two hex digits; the loop's own increment moves past the second.
            at += 2;
        } else if (!isLetter(c) && !isDigit(c) &&
                   std::string_view("-._~!$&'()*+,;=:@").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<std::string> urlsFromParamsWithVersion(std::string_view address, unsigned version) {
    // Most addresses have no parameters and come back as they are: a plainly well-formed one is answered
    // without the URL parser, whose library (and the tens it brings) an import would otherwise load.
    if (isPlainAddress(address))
        return {std::string(address)};
    auto url = parse(address);
    if (!url)
        return {};
    auto query = url->get(CURLUPART_QUERY);
    if (!query)
        return {std::string(address)};
    auto parameters = queryParameters(*query);

    // A valid ratio wins over tile parameters in the same query. Any other value of ratio is
    // ignored, and the tile test still runs.
    if (auto ratio = parameters.find("ratio");
        ratio != parameters.end() && (ratio->second == "p" || ratio->second == "l"))
        return ratioVariant(*url, ratio->second == "p" ? portraitRatio() : landscapeRatio(), version);

    auto w = parameters.find("w"), h = parameters.find("h"), l = parameters.find("l");
    // All three are needed; with one missing or empty the address comes back unchanged.
    if (w != parameters.end() && h != parameters.end() && l != parameters.end())
        return tiles(address, *url, integerValue(w->second), integerValue(h->second),
                     integerValue(l->second));

    return {std::string(address)};
}

std::vector<std::string> urlsFromParams(std::string_view address) {
    return urlsFromParamsWithVersion(address, 3);
}

// The winner is split into its whole part and its truncated hundredths: target 1.45 with ratios
// 1.25 and 1.5 picks 1.5, which gives "150".
std::string ratioCode(double target, const std::vector<double>& ratios) {
    float winner = 0;
    float best = INFINITY;
    for (double ratio : ratios) {
        float candidate = static_cast<float>(ratio);
        float difference = std::fabs(static_cast<float>(target) - candidate);
        if (difference < best) {
            best = difference;
            winner = candidate;
        }
    }
    double whole = std::max(0.0, std::trunc(static_cast<double>(winner)));
    auto hundredths = static_cast<unsigned long>(std::max(0.0, (static_cast<double>(winner) - whole) * 100));
    return fmt::format("{:1}{:2}", static_cast<unsigned long>(whole), hundredths);
}

std::string portraitRatio() {
    return keptRatioCode(portraitCode, true);
}
std::string landscapeRatio() {
    return keptRatioCode(landscapeCode, false);
}

void resetRatioCodes() {
    std::lock_guard lock(ratioMutex);
    portraitCode.reset();
    landscapeCode.reset();
}
