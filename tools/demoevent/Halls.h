// The halls of the demo event: the map that holds each hall, where each exhibitor's booth stands on it, and
// the plan pictures drawn from those booths. An exhibitor's hall and stand, its place and the booth that
// lists it all come from here, so that the card, the list and the map name the same booth.
#pragma once

#include <string>
#include <vector>

namespace demoevent {

struct HallPlan {
    int mapId;
    int number; // "Hall <number>"; its booths are named "<number>-<n>"
};

// Three halls, each a map of its own; map 3 is the outdoor area, which has no booths.
inline constexpr HallPlan hallPlans[] = {{1, 1}, {2, 2}, {4, 3}};
inline constexpr int outdoorMapId = 3;

struct BoothPlace {
    int mapId = 0;
    int hall = 0;     // the hall's number
    int id = 0;       // the booth's identifier on its map, from 1
    int exhibitor = 0;
    double x = 0, y = 0, w = 0, h = 0; // map units

    std::string hallName() const { return "Hall " + std::to_string(hall); }
    std::string name() const { return std::to_string(hall) + "-" + std::to_string(id); }
    // "mapId,x,y" of the booth's middle, as an owner's "locs" name a place.
    std::string place() const;
};

// The booth of exhibitor `exhibitor` (from 1) among `exhibitors`: the exhibitors take the halls in turn.
BoothPlace boothOfExhibitor(int exhibitor, int exhibitors);
// The booths of the hall on `mapId` in identifier order; none for a map that is no hall.
std::vector<BoothPlace> boothsOfMap(int mapId, int exhibitors);

// The plans are drawn at the map's size, a pixel a map unit.
inline constexpr int kPlanWidth = 2000, kPlanHeight = 1600;

// Writes the pictures of a map: "map<id>.png" (1000 x 800), its thumbnails "map<id>_140.png" and
// "map<id>_280.png", each showing the hall's booths, and, for `tiled`, the tiles of its plan for `levels`
// levels of detail.
void drawMapPictures(const std::string& folder, int mapId, int exhibitors, int levels);

} // namespace demoevent
