// The analytics page a screen sends when its view loads, and the statistic and page a page sends when a
// menu shows it: a part of every screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class HVScreenServices;

// The statistic and analytics page a page sends when a menu shows it.
struct HVPageStatistic {
    std::string code;
    std::string page;
    std::uint64_t subsite = 0;
    std::vector<std::string> categories;
};

struct HVScreenAnalytics {
    std::string xitiPage;
    std::uint64_t xitiSubsite = 0;
    std::vector<std::string> xitiPageCategories;
    // The page is not sent when the view loads: the screen sends it itself.
    bool xitiManual = false;
    // Set by the screens of the info, media and live pages.
    std::optional<HVPageStatistic> pageStatistic;

    // Sends the page when it has a name.
    void sendXitiPage(HVScreenServices& services) const;
};
