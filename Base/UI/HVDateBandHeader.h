// The header of a card that has a date: the item's title and place, with a 27-point band under it holding
// the day on the left and the time range on the right, each beside its picture ("day", "hour") tinted with the
// design's header text colour.
#pragma once

#include <memory>
#include <optional>
#include <string>

class HVDesign;
class HVHeaderView;
namespace ui {
class View;
}

struct HVDateBandHeader {
    std::shared_ptr<ui::View> container; // the table's header: the header and the band, 17 points below it
    std::shared_ptr<HVHeaderView> header;
    std::shared_ptr<ui::View> band;
};

HVDateBandHeader makeDateBandHeader(double width, const std::shared_ptr<HVDesign>& design,
                                    const std::optional<std::string>& title,
                                    const std::optional<std::string>& subtitle, std::string day, std::string range);
