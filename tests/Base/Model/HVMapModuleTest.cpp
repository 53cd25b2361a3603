/*
 * Feeds small JSON texts to a map module and checks the maps, booths, links, boxes and routes that
 * come out of them. Within a test the same module takes one text after another, so a later parse
 * acts as an update on what the earlier ones left, and most steps depend on those before them. The
 * lookup helpers find objects by identifier in the module's current state. The route tests also
 * set the two ends of a route and then drain the main run loop, because the search runs there and
 * not in the setters.
 */
#include "Base/Model/HVMapModule.h"
#include "Base/Core/ScreenDescription.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapLatLonBox.h"
#include "Base/Model/HVMapLocation.h"
#include "Base/Model/HVMapPF.h"
#include "Base/Model/HVMapPOI.h"
#include "Base/Model/HVMapPOILink.h"
#include "Base/Model/HVMapPOIType.h"
#include "Base/Model/HVMapWall.h"
#include "Base/Model/MapGeometry/Triangulation.h"
#include "Base/Model/MapValues.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"

#include "ModelTestSupport.h"
#include "tools/demoevent/Bzip2.h"

#include <algorithm>
#include <cstring>

namespace {

// Gives a test its own module in the fixture's context. The lookups walk the module's relations
// rather than the store, so an object that was detached from the module is not found.
class MapModuleTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        module = HVMapModule::insertInManagedObjectContext(*context);
    }

    // The error is cleared first, so what a test reads from it after a failure belongs to this
    // call. The messages streamed after an ASSERT_TRUE are evaluated when the assertion fails,
    // which is why they may dereference the error there.
    bool parse(std::string_view text, unsigned version = 3) {
        error.reset();
        return module->parseJSON(json(text), &parser, version, &error);
    }

    std::shared_ptr<HVMap> map(std::int32_t id) const {
        for (auto& m : module->maps())
            if (m->idValue() == id)
                return m;
        return nullptr;
    }

    std::shared_ptr<HVMapPOIType> poiType(std::int32_t id) const {
        for (auto& t : module->poiTypes())
            if (t->idValue() == id)
                return t;
        return nullptr;
    }

    // Searches map by map and returns the first match, so a test that uses it must keep point
    // identifiers distinct across its maps.
    std::shared_ptr<HVMapPOI> poi(std::int32_t id) const {
        for (auto& m : module->maps())
            for (auto& p : m->pois())
                if (p->idValue() == id)
                    return p;
        return nullptr;
    }

    // A map without a booth layer gives null, the same answer as an unknown booth. The map itself
    // must not be null.
    std::shared_ptr<HVMapBooth> booth(const std::shared_ptr<HVMap>& m, std::int32_t id) const {
        if (!m->booths())
            return nullptr;
        for (auto& b : m->booths()->booths())
            if (b->idValue() == id)
                return b;
        return nullptr;
    }

    std::shared_ptr<HVMapModule> module;
};

// The triangles are stored as raw 16-bit values. Copying the bytes into a vector avoids reading
// them through a pointer of another type. The value must hold data, so check that it is not null
// first.
std::vector<std::uint16_t> indicesOf(const fnd::Value& data) {
    std::vector<std::uint16_t> out(data.asData().size() / 2);
    std::memcpy(out.data(), data.asData().data(), out.size() * 2);
    return out;
}

} // namespace

// Runs a first import, a delta, an empty update and then refused lists on one module. The counts
// at each step rest on the step before, so adding or removing a map here shifts the later
// expectations.
TEST_F(MapModuleTest, MapAndPointOfInterestTypeDeltas) {
    ASSERT_TRUE(parse(R"({"_id":"m","colors":"FF0000,80FFFFFF","global":1,
        "tpois":{"list":[{"id":1,"name":"Exit"},{"id":2,"name":"Lift"},{"id":2,"name":"Lifts"},"junk"]},
        "maps":{"list":[{"id":1,"title":"Hall 1","order":1},{"id":2,"title":"Hall 2"},{"id":3,"title":"A"}]}})"))
        << error->localizedDescription();
    // Four entries give two types: identifier 2 comes twice and the later name wins, and the text
    // "junk" is passed over.
    EXPECT_EQ(module->poiTypes().size(), 2u);
    EXPECT_EQ(poiType(2)->name(), "Lifts");
    EXPECT_EQ(module->maps().size(), 3u);
    EXPECT_EQ(module->globalValue(), 1);
    // Two colours, one written with six digits and one with eight, both take four bytes, hence 8.
    EXPECT_EQ(module->colors().asData().size(), 8u);

    // Identifiers 77 and 99 name nothing, and deleting them is no error. The maps go from 1, 2, 3
    // to 1, 2, 4: one deleted, one updated, one added, so the count stays 3.
    ASSERT_TRUE(parse(R"({"_id":"m","tpois":{"delete":[1,77]},"maps":{"delete":[3,99],
        "list":[{"id":1,"title":"Hall One"},{"id":4,"title":"Annex"}]}})"));
    EXPECT_FALSE(poiType(1));
    EXPECT_TRUE(poiType(2));
    EXPECT_FALSE(map(3));
    EXPECT_EQ(map(1)->title(), "Hall One");
    EXPECT_EQ(map(1)->orderValue(), 1) << "keys the update does not bring are kept";
    EXPECT_TRUE(map(4));
    EXPECT_EQ(module->maps().size(), 3u);

    // Without the lists nothing changes.
    ASSERT_TRUE(parse(R"({"_id":"m"})"));
    EXPECT_EQ(module->maps().size(), 3u);
    EXPECT_EQ(module->poiTypes().size(), 1u);

    // Unlike the stray text among the types above, bad entries here make the whole parse fail.
    EXPECT_FALSE(parse(R"({"_id":"m","maps":{"list":["not a map",{"id":5,"poi":["x"]}]}})"));
    EXPECT_EQ(error->code(), 110);

    // Two maps with one identifier would make two maps of one: the list is refused.
    EXPECT_FALSE(parse(R"({"_id":"m","maps":{"list":[{"id":8,"title":"A"},{"id":8,"title":"B"}]}})"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "HVMap 8 is listed twice");

    // A size no map can have is refused, not drawn.
    for (const char* size : {"-800,600", "800,-1", "1e999,600"}) {
        error.reset();
        // The first two sizes have a negative side. The third has a width beyond the range of a
        // double, whose largest value is near 1.8e308, so a check for negative numbers alone would
        // let it through.
        EXPECT_FALSE(parse(R"({"_id":"m","maps":{"list":[{"id":6,"size":")" + std::string(size) + R"("}]}})"))
            << size;
        ASSERT_TRUE(error);
        EXPECT_NE(error->localizedDescription().find("HVMap 6 has an impossible size"), std::string::npos)
            << error->localizedDescription();
    }
    // The same identifier with an ordinary size is accepted, so the refusals above came from the
    // numbers and left nothing behind that blocks map 6.
    ASSERT_TRUE(parse(R"({"_id":"m","maps":{"list":[{"id":6,"size":"800,600"}]}})"));
}

// Covers the different meanings of the key: absent keeps the box, a text makes a new one, null
// removes it, and a text with too few numbers is an error.
TEST_F(MapModuleTest, LatLonBoxNullTextOrAbsent) {
    ASSERT_TRUE(parse(R"({"maps":{"list":[{"id":1,"latLonBox":"48.9,48.8,2.4,2.3"}]}})"));
    auto box = map(1)->latLonBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->northValue(), 48.9);

    ASSERT_TRUE(parse(R"({"maps":{"list":[{"id":1,"title":"kept"}]}})"));
    EXPECT_EQ(map(1)->latLonBox(), box) << "absent keeps the frame";

    // Four numbers are the minimum. The fifth is the rotation and the sixth the altitude; the
    // seventh does not make the text invalid.
    ASSERT_TRUE(parse(R"({"maps":{"list":[{"id":1,"latLonBox":"48.9,48.8,2.4,2.3,15,120,7"}]}})"));
    ASSERT_TRUE(map(1)->latLonBox());
    EXPECT_NE(map(1)->latLonBox(), box) << "a text replaces the frame by a new one";
    EXPECT_EQ(map(1)->latLonBox()->rotationValue(), 15);
    EXPECT_EQ(map(1)->latLonBox()->altitudeValue(), 120);
    // The test still holds the old box, so it can ask whether the replacement deleted it from the
    // store or merely unlinked it.
    EXPECT_TRUE(box->isDeleted());

    ASSERT_TRUE(parse(R"({"maps":{"list":[{"id":1,"latLonBox":null}]}})"));
    EXPECT_FALSE(map(1)->latLonBox());

    EXPECT_FALSE(parse(R"({"maps":{"list":[{"id":1,"latLonBox":"48.9,48.8,2.4"}]}})"));
    EXPECT_EQ(error->code(), 110);
}

TEST_F(MapModuleTest, VersionFourMapsReadAsVersionThree) {
    ASSERT_TRUE(parse(R"({"maps":{"list":[{"id":1,"title":"Hall","3d":2.5,"walls":["0,0;1,0;1,1"]}]}})", 4));
    // The number under "3d" becomes the wall height and does not switch the 3D default on.
    EXPECT_EQ(map(1)->wallHeightValue(), 2.5);
    EXPECT_FALSE(map(1)->default3dValue());
    // An empty wall list clears the walls, which differs from leaving the key out: the next test
    // updates a map without "walls" and still finds its two.
    ASSERT_TRUE(parse(R"({"maps":{"list":[{"id":1,"title":"Renamed","walls":[],"latLonBox":null,
        "borne":"5,6","booths":{"list":[{"id":7,"name":"A1","pts":"0,0;0,10;10,10;10,0"}]},
        "poi":[{"id":12,"position":"10,0","type":1}]}]}})",
                      4))
        << error->localizedDescription();
    EXPECT_EQ(map(1)->title(), "Renamed");
    EXPECT_TRUE(map(1)->walls().empty());
    EXPECT_EQ(map(1)->bornePoint(), gfx::Point(5, 6));
    ASSERT_TRUE(booth(map(1), 7));
    EXPECT_TRUE(booth(map(1), 7)->containsPoint({5, 5}));
    EXPECT_TRUE(poi(12));
    EXPECT_FALSE(parse(R"({"maps":{"list":[{"id":1,"walls":[12]}]}})", 4)) << "the same errors as version 3";
}

// Follows one hall from full import through partial updates. The pointers taken after the first
// parse are read again after later ones, which checks that updates change the existing layer and
// booths in place instead of making new ones.
TEST_F(MapModuleTest, BoothsWallsAndColourIndices) {
    ASSERT_TRUE(parse(R"({"maps":{"list":[{"id":1,"title":"Hall",
        "PF":{"origin":"10,20","size":"100,50","scale":0.5,"dir":8},
        "walls":["0,0;0,10;10,10;10,0","1,1;2,2"],
        "booths":{"size":"200,100","colorH":5,"colorV":300,"list":[
            {"id":7,"name":"A1","pts":"0,0;0,10;10,10;10,0","innerbox":"2,2;6,4","colors":"1,2,3,4"},
            {"id":8,"name":"A2","pts":"0,0;10,10"}]}}]}})"))
        << error->localizedDescription();
    auto hall = map(1);
    ASSERT_TRUE(hall->pf());
    EXPECT_EQ(hall->pf()->scaleValue(), 0.5f);
    EXPECT_EQ(mapPointFromValue(hall->pf()->origin()), gfx::Point(10, 20));

    auto layer = hall->booths();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->iColorH(), 5);
    // The index keeps the low eight bits of the number: 300 - 256 = 44.
    EXPECT_EQ(layer->iColorV(), 44);
    // Brings one of the two indices, so the other must still be 44 afterwards.
    ASSERT_TRUE(parse(R"({"maps":{"list":[{"id":1,"booths":{"colorH":3}}]}})"));
    EXPECT_EQ(layer->iColorH(), 3);
    EXPECT_EQ(layer->iColorV(), 44);

    auto a1 = booth(hall, 7);
    ASSERT_TRUE(a1);
    // The four numbers of "colors" are taken in the order border, text, fill, selected.
    EXPECT_EQ(a1->iColorBorder(), 1u);
    EXPECT_EQ(a1->iColorText(), 2u);
    EXPECT_EQ(a1->iColorFill(), 3u);
    EXPECT_EQ(a1->iColorSelected(), 4u);
    // Stored reversed into positive orientation, two triangles.
    EXPECT_EQ(unpackPoints(a1->pts().asData()),
              (std::vector<gfx::Point>{{10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    auto indices = indicesOf(a1->indices());
    // A polygon of four corners splits into 4 - 2 = 2 triangles of three indices, which makes 6.
    // An index of 4 or more would point past the stored corners.
    EXPECT_EQ(indices.size(), 6u);
    EXPECT_TRUE(std::all_of(indices.begin(), indices.end(), [](auto i) { return i < 4; }));
    EXPECT_EQ(a1->boundingBox(), gfx::Rect(0, 0, 10, 10));
    EXPECT_TRUE(a1->containsPoint({5, 5}));
    EXPECT_FALSE(a1->containsPoint({10, 5})) << "right edge of the box";
    // The inner box is an origin and a size, and the waypoint is its centre: 2 + 6/2 = 5 and 2 +
    // 4/2 = 4.
    EXPECT_EQ(a1->waypointPosition(), gfx::Point(5, 4));
    EXPECT_EQ(a1->waypointLocationName(), "Hall / A1");

    auto a2 = booth(hall, 8);
    EXPECT_EQ(a2->boundingBox(), gfx::Rect(0, 0, 10, 10));
    EXPECT_TRUE(a2->indices().isNull()) << "two points give a bounding box only";
    // Booth A2 brings no inner box, so its waypoint is the origin and not the centre (5, 5) of its
    // bounding box.
    EXPECT_EQ(a2->waypointPosition(), gfx::Point(0, 0));

    // A new outline that cannot be triangulated clears the old triangles.
    std::vector<std::string> lines;
    auto previous = fnd::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    // The edge from (0,0) to (10,10) crosses the one from (10,0) to (0,10), so the outline cuts
    // itself at (5,5). The update brings no name, yet the logged line must still say A1.
    ASSERT_TRUE(
        parse(R"({"maps":{"list":[{"id":1,"booths":{"list":[{"id":7,"pts":"0,0;10,10;10,0;0,10"}]}}]}})"));
    // The sink writes into a local vector, so the earlier sink is put back as soon as the parse is
    // done.
    fnd::setLogSink(previous);
    EXPECT_TRUE(a1->indices().isNull());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "triangulate error : Hall / A1"), lines.end());

    // The first wall has four corners and gets triangles; the second has two points and stays in
    // the list without any.
    std::size_t triangulated = 0;
    for (auto& wall : hall->walls())
        triangulated += wall->indices().isNull() ? 0 : 1;
    EXPECT_EQ(hall->walls().size(), 2u);
    EXPECT_EQ(triangulated, 1u);

    ASSERT_TRUE(parse(R"({"maps":{"list":[{"id":1,"booths":{"delete":[8]}}]}})"));
    EXPECT_FALSE(booth(hall, 8));
    // A wall must be a text of points, so a bare number fails the parse.
    EXPECT_FALSE(parse(R"({"maps":{"list":[{"id":1,"walls":[12]}]}})"));
}

// A link text holds source map, source point, target map, target point and distance. The second
// link names target 999, which does not exist: the link is kept with an empty destination, so code
// that walks the links must expect a null there.
TEST_F(MapModuleTest, PointsOfInterestAndLinks) {
    ASSERT_TRUE(parse(R"({"tpois":{"list":[{"id":1,"name":"Stairs","image":"s.png"},{"id":2,"name":""}]},
        "maps":{"list":[{"id":1,"title":"Hall 1","poi":[{"id":12,"position":"10,0","type":1},
                                                      {"id":13,"position":"5,5","type":9}]},
                        {"id":2,"title":"Hall 2","poi":[{"id":40,"position":"0,10","type":2}]}]},
        "mm":["1;12;2;40;5","1;13;2;999;7.5"]})"))
        << error->localizedDescription();
    auto p = poi(12), q = poi(40), r = poi(13);
    ASSERT_TRUE(p && q && r);
    EXPECT_EQ(p->type(), poiType(1));
    EXPECT_FALSE(r->type()) << "a type identifier that names no type";
    // A point has no name of its own in this JSON; the waypoint name is that of its type.
    EXPECT_EQ(p->waypointName(), "Stairs");
    EXPECT_EQ(q->waypointName(), "");
    // The type of this point has an empty name, and the location is then the bare map title
    // without a separator.
    EXPECT_EQ(q->waypointLocationName(), "Hall 2");
    ASSERT_EQ(p->links().size(), 1u);
    EXPECT_EQ(p->links()[0]->poiDst(), q);
    EXPECT_EQ(p->links()[0]->distanceValue(), 5.0f);
    ASSERT_EQ(r->links().size(), 1u);
    EXPECT_FALSE(r->links()[0]->poiDst());

    // An empty list removes the links of the earlier import.
    ASSERT_TRUE(parse(R"({"mm":[]})"));
    EXPECT_TRUE(p->links().empty());
    // Four fields instead of five: the distance may not be left out.
    EXPECT_FALSE(parse(R"({"mm":["1;12;2;40"]})"));
    EXPECT_EQ(error->code(), 110);
}

// Halls 1 and 2 are joined by the link from point 12 to point 40, while Hall 3 has no link. That
// gives the three outcomes tested: a route across maps, a direct one inside a map, and none.
TEST_F(MapModuleTest, RoutesBetweenBoothsOfTwoMaps) {
    ASSERT_TRUE(parse(R"({"maps":{"list":[
        {"id":1,"title":"Hall 1","poi":[{"id":12,"position":"10,0"}],
         "booths":{"list":[{"id":1,"name":"A","pts":"0,0;4,0;4,4;0,4","innerbox":"0,0;2,2"},
                           {"id":3,"name":"C","pts":"20,0;24,0;24,4;20,4","innerbox":"20,0;2,2"}]}},
        {"id":2,"title":"Hall 2","poi":[{"id":40,"position":"0,10"}],
         "booths":{"list":[{"id":2,"name":"B","pts":"0,20;4,20;4,24;0,24","innerbox":"0,20;2,2"}]}},
        {"id":3,"title":"Hall 3","booths":{"list":[{"id":9,"name":"Z","pts":"0,0;1,0;1,1","innerbox":"0,0;1,1"}]}}]},
        "mm":["1;12;2;40;5"]})"))
        << error->localizedDescription();
    std::shared_ptr<HVMapWaypointProtocol> a = booth(map(1), 1), b = booth(map(2), 2), c = booth(map(1), 3),
                                           z = booth(map(3), 9);
    std::shared_ptr<HVMapWaypointProtocol> p = poi(12), q = poi(40);
    auto& loop = fnd::RunLoop::main();

    std::vector<std::string> keys;
    auto observation =
        module->observe("waypointsPF", [&](store::Object&, const std::string& key) { keys.push_back(key); });
    module->setStartPF(a);
    module->setDestPF(b);
    EXPECT_TRUE(module->waypointsPF().empty()) << "computed on the main queue, not at once";
    loop.runUntilIdle();
    // The route starts at the booth, leaves Hall 1 at point 12, enters Hall 2 at point 40 and ends
    // at the other booth.
    EXPECT_EQ(module->waypointsPF(), (std::vector<std::shared_ptr<HVMapWaypointProtocol>>{a, p, q, b}));
    EXPECT_FALSE(keys.empty());

    module->setDestPF(c);
    loop.runUntilIdle();
    // Both ends lie in Hall 1, so no point of interest is put between them.
    EXPECT_EQ(module->waypointsPF(), (std::vector<std::shared_ptr<HVMapWaypointProtocol>>{a, c}));

    module->setStartPF(nullptr);
    loop.runUntilIdle();
    // With one end missing the list holds the remaining end alone, and no alert is needed.
    EXPECT_EQ(module->waypointsPF(), (std::vector<std::shared_ptr<HVMapWaypointProtocol>>{c}));

    std::vector<std::string> alerts;
    // The presenter is set on the class, not on this module, and captures a local vector. It is
    // therefore reset to null once the loop has run.
    HVMapModule::setRouteAlertPresenter([&](const std::string& message) { alerts.push_back(message); });
    module->setStartPF(a);
    module->setDestPF(z);
    loop.runUntilIdle();
    HVMapModule::setRouteAlertPresenter(nullptr);
    EXPECT_FALSE(alerts.empty());
    // Both ends changed before the loop ran and the failure clears both, yet the user must be told
    // once.
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(module->startPF());
    EXPECT_FALSE(module->destPF());
    EXPECT_TRUE(module->waypointsPF().empty());
}

// Uses the middle of the box because its result is easy to check: (48.9 + 48.8) / 2 = 48.85 and
// (2.4 + 2.3) / 2 = 2.35. Converting back must return the same point within rounding.
TEST_F(MapModuleTest, GeographyAndLocations) {
    ASSERT_TRUE(parse(R"({"maps":{"list":[{"id":1,"latLonBox":"48.9,48.8,2.4,2.3"},
                                          {"id":2,"latLonBox":"48.9,48.9,2.4,2.3"}]}})"));
    auto box = map(1)->latLonBox();
    auto centre = box->coordFromPoint({0.5, 0.5});
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->latitude, 48.85, 1e-12);
    EXPECT_NEAR(centre->longitude, 2.35, 1e-12);
    auto back = box->pointFromCoord(*centre);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, 0.5, 1e-9);
    EXPECT_NEAR(back->y, 0.5, 1e-9);
    // Map 2 has equal north and south, so its box has no height and the conversion from
    // coordinates cannot be inverted.
    EXPECT_FALSE(map(2)->latLonBox()->pointFromCoord({48.9, 2.35})) << "a singular box places nothing";

    auto location = HVMapLocation::insertInManagedObjectContext(*context);
    ASSERT_TRUE(location->parseJSON(json(R"("3,120.5,88")"), &parser, 3, &error));
    EXPECT_EQ(location->mapIdValue(), 3);
    EXPECT_EQ(location->xValue(), 120.5f);
    EXPECT_EQ(location->yValue(), 88.0f);
    // The text must hold exactly map, x and y. Two fields, four fields and a number that is not a
    // text are refused alike.
    for (auto text : {R"("3,120.5")", R"("3,120.5,88,1")", "12"}) {
        error.reset();
        EXPECT_FALSE(location->parseJSON(json(text), &parser, 3, &error)) << text;
        EXPECT_EQ(error->code(), 110);
    }
}

// Runs the shipped data through import and route search together, so a change to that resource can
// break this test without any change in code.
TEST_F(MapModuleTest, DemoEventMapsJoinedByTheirStairs) {
    auto text = demoevent::readBzip2File(SARVIK_SOURCE_DIR "/Resources/Event42/Modules.json");
    ASSERT_TRUE(text);
    auto modules = fnd::parseJSON(*text);
    // The application reads the shipped modules at version 4.
    ASSERT_TRUE(module->parseJSON(modules["modules"]["map"][0], &parser, 4, &error))
        << error->localizedDescription();
    ASSERT_TRUE(map(1) && map(2));
    for (std::int32_t id : {1, 2}) {
        ASSERT_TRUE(map(id)->latLonBox()) << id;
        EXPECT_TRUE(map(id)->latLonBox()->coordFromPoint({0.5, 0.5})) << id;
        EXPECT_NE(map(id)->img().find("&l=2"), std::string::npos) << "a tiled plan";
        ASSERT_TRUE(map(id)->booths() && !map(id)->booths()->booths().empty()) << id;
    }
    std::shared_ptr<HVMapWaypointProtocol> a = *map(1)->booths()->booths().begin(),
                                           b = *map(2)->booths()->booths().begin();
    module->setStartPF(a);
    module->setDestPF(b);
    fnd::RunLoop::main().runUntilIdle();
    // Points 150 and 250 are the crossing between the two maps. If either were absent from the
    // data, the lookup would put a null in the expected list and the comparison would fail.
    EXPECT_EQ(module->waypointsPF(),
              (std::vector<std::shared_ptr<HVMapWaypointProtocol>>{a, poi(150), poi(250), b}));
}

TEST(MapBooth, LabelFontIsMadeOnceForTheScreenScale) {
    const gfx::Font& font = HVMapBooth::defaultFont();
    // Comparing addresses, not values, shows that both calls return the same font object.
    EXPECT_EQ(&font, &HVMapBooth::defaultFont());
    EXPECT_EQ(font.size(), mainScreen().scale == 2 ? 14 : 13);
    EXPECT_NEAR(HVMapBooth::defaultFontHeight(), font.ascender() - font.descender(), 1e-9);
    EXPECT_GT(HVMapBooth::defaultFontHeight(), 10);
}

// Screens that show the route's ends follow them: each end tells its observers on every set, the same end
// again included (without a new search), and a failed search that clears both tells both.
TEST_F(MapModuleTest, RouteEndsTellTheirObserversOfAChange) {
    // There is no "mm" list, so nothing joins the two halls and the search started below is bound
    // to fail.
    ASSERT_TRUE(parse(R"({"maps":{"list":[
        {"id":1,"title":"Hall 1","booths":{"list":[{"id":1,"name":"A","pts":"0,0;4,0;4,4;0,4","innerbox":"0,0;2,2"}]}},
        {"id":3,"title":"Hall 3","booths":{"list":[{"id":9,"name":"Z","pts":"0,0;1,0;1,1","innerbox":"0,0;1,1"}]}}]}})"))
        << error->localizedDescription();
    std::shared_ptr<HVMapWaypointProtocol> a = booth(map(1), 1), z = booth(map(3), 9);
    std::vector<std::string> keys;
    // Both observers write into one list, which lets the test check the order of notices across
    // the two keys.
    auto record = [&](store::Object&, const std::string& key) { keys.push_back(key); };
    auto starts = module->observe("startPF", record);
    auto ends = module->observe("destPF", record);
    module->setStartPF(a);
    module->setStartPF(a);
    module->setDestPF(z);
    // Setting the same start again counts as a second notice. The search has not run yet, so
    // nothing else has been recorded.
    EXPECT_EQ(keys, (std::vector<std::string>{"startPF", "startPF", "destPF"}));
    keys.clear();
    // The failed search presents an alert; an empty presenter absorbs it.
    HVMapModule::setRouteAlertPresenter([](const std::string&) {});
    fnd::RunLoop::main().runUntilIdle();
    HVMapModule::setRouteAlertPresenter(nullptr);
    EXPECT_EQ(keys, (std::vector<std::string>{"startPF", "destPF"})) << "no route between the two maps";
    keys.clear();
    // The failed search has already cleared this end, so null replaces null: observers are told,
    // but no work is queued and the loop below runs nothing.
    module->setDestPF(nullptr);
    EXPECT_EQ(keys, std::vector<std::string>{"destPF"});
    EXPECT_EQ(fnd::RunLoop::main().runUntilIdle(), 0u) << "the same end searches nothing";
}
