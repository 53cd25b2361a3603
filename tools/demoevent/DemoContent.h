// What the parts of the demo event generator share: its deterministic generator, word lists, addresses,
// dates and the content counts.
#pragma once

#include "Platform/Foundation/Value.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace demoevent {

using fnd::Value;

// It ends with a slash because url() appends the file name as it is. The pointer itself is not
// const, so inline is what lets several sources include this definition.
inline const char* baseURL = "https://demo.sarvik.example/files/";
constexpr int eventId = 42;
// 2026-06-09 09:00 in Paris (UTC+2), first of three days.
constexpr std::int64_t firstDay = 1780988400;

// A small deterministic generator: the committed demo event must come out the same on every run.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next() {
        // The unsigned product wraps modulo 2^64, which the sequence relies on. Each call moves
        // the state once, so one extra draw anywhere changes the values drawn after it.
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        // Keeps the high 31 bits, as the low bits of such a state repeat with short periods.
        return std::uint32_t(state_ >> 33);
    }
    // Gives 0 to n - 1. n must be positive, as zero would divide by zero.
    int below(int n) { return int(next() % std::uint32_t(n)); }
    // Costs one draw. The list must not be empty, and the reference returned lives only as long as
    // the list.
    template <class T> const T& pick(const std::vector<T>& items) {
        return items[std::size_t(below(int(items.size())))];
    }

private:
    std::uint64_t state_;
};

inline const std::vector<std::string> syllables = {"ar", "be", "co", "da", "el", "fo", "ga", "hi",
                                                   "io", "ka", "lu", "mo", "ne", "or", "pa", "qui",
                                                   "ro", "sa", "ti", "vo", "xa", "ze"};
inline const std::vector<std::string> companySuffixes = {
    "Systems", "Labs", "Industries", "Works", "Group", "Solutions", "Robotics", "Foods", "Energy", "Studio"};
inline const std::vector<std::string> countries = {"France",  "Germany",     "Italy",       "Spain",
                                                   "Belgium", "Netherlands", "Switzerland", "Canada",
                                                   "Japan",   "Brazil",      "Ireland",     "Norway"};
inline const std::vector<std::string> firstNames = {"Alice", "Bruno",   "Chloé",  "David", "Emma",
                                                    "Farid", "Gabriel", "Hélène", "Ines",  "Jules",
                                                    "Karin", "Louis",   "Maya",   "Noah"};
inline const std::vector<std::string> lastNames = {"Martin",  "Bernard", "Dubois",   "Moreau",
                                                   "Laurent", "Simon",   "Michel",   "Lefèvre",
                                                   "Garcia",  "Roux",    "Fournier", "Girard"};
inline const std::vector<std::string> topics = {"Robotics", "Food",   "Energy",   "Mobility",
                                                "Health",   "Design", "Software", "Materials"};

inline std::string capitalised(std::string s) {
    // Only ASCII letters change: a text that starts with an accented letter, several bytes in
    // UTF-8, stays as it is.
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = char(s[0] - 'a' + 'A');
    return s;
}

// One draw per syllable, then one capital for the whole: "be" and "lu" give "Belu". Zero parts
// draw nothing and give an empty text.
inline std::string word(Random& r, int parts) {
    std::string out;
    for (int i = 0; i < parts; ++i)
        out += r.pick(syllables);
    return capitalised(out);
}

inline std::string url(const std::string& file) {
    return baseURL + file;
}

inline Value intArray(const std::vector<int>& ids) {
    fnd::Array out;
    for (int id : ids)
        out.emplace_back(id);
    return Value(std::move(out));
}

// ISO text with the event's zone (API 3) of an instant.
inline std::string iso(std::int64_t seconds) {
    // The offset is added first and the sum is then read as UTC, so the machine's own zone plays
    // no part: firstDay gives 2026-06-09T09:00:00+02:00. The offset is the same for every date.
    std::time_t local = std::time_t(seconds + 2 * 3600);
    std::tm t{};
    gmtime_r(&local, &t);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S+02:00", &t);
    return buffer;
}

// The product needs 64 bits: firstDay becomes 1780988400000.
inline Value millis(std::int64_t seconds) {
    return Value(seconds * 1000);
}

struct Content {
    int scale = 1;
    int exhibitors = 0, products = 0, speakers = 0, sessions = 0, news = 0, partners = 0;
    std::vector<std::string> images; // files to draw
};

// Only the header, its text and the two alternating row colours vary; the others are fixed here so
// that designs share them. Colours are six hexadecimal digits without a leading hash.
inline Value design(const char* header, const char* text, const char* odd, const char* even) {
    return Value::dictionary({{"hbgColor", header},
                              {"htxtColor", text},
                              {"cbgColor", "F7F7F2"},
                              {"ctxtColor", "1E1E1E"},
                              {"coddColor", odd},
                              {"cevenColor", even},
                              {"chColor", "FFF3C4"},
                              {"cselColor", "C8E1FF"}});
}

} // namespace demoevent
