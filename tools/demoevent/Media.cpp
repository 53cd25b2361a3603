// The media module of the demo event: pictures, videos and documents in a tree of three days, each with a
// morning and an afternoon.
#include "tools/demoevent/Media.h"

#include "tools/demoevent/Documents.h"

namespace demoevent {

Value mediaModule(Random& r) {
    const char* types[] = {"picture", "picture", "movie", "other"};
    fnd::Array list;
    for (int i = 1; i <= 24; ++i) {
        std::string picture = "photo" + std::to_string(1 + r.below(6)) + ".png";
        std::string type = types[i % 4];
        // The videos play the demo video, the files are guides; each shows its own kind of picture.
        std::string path = type == "picture" ? url(picture)
                           : type == "movie" ? std::string(demoVideoLink)
                                             : url(documentName("guide", i));
        std::string thumb = type == "picture" ? picture : type == "movie" ? demoVideoStill : "guide.png";
        // Each item in a day and in one of its halves, so that every level of each type's tree lists
        // something: pictures in the morning, videos and documents in the afternoon.
        int day = i % 3;
        int half = 4100 + day * 2 + (type == "picture" ? 0 : 1);
        list.push_back(Value::dictionary({{"id", i},
                                          {"name", capitalised(type) + " " + std::to_string(i)},
                                          {"type", type},
                                          {"prio", i},
                                          {"path", path},
                                          {"thumb", url(thumb)},
                                          {"categories", intArray({4000 + day, half})}}));
    }
    fnd::Array days;
    for (int d = 0; d < 3; ++d) {
        auto half = [&](int j, const char* name) {
            return Value::dictionary({{"id", 4100 + d * 2 + j}, {"name", name}, {"prio", j}});
        };
        days.push_back(
            Value::dictionary({{"id", 4000 + d},
                               {"name", "Day " + std::to_string(d + 1)},
                               {"prio", d},
                               {"subcats", Value::array({half(0, "Morning"), half(1, "Afternoon")})}}));
    }
    auto module = Value::dictionary(
        {{"_id", "media"}, {"picturename", "Photos"}, {"moviename", "Videos"}, {"filename", "Files"}});
    module.set("categories", Value::dictionary({{"list", Value(std::move(days))}}));
    module.set("medias", Value::dictionary({{"list", Value(std::move(list))}}));
    return module;
}

} // namespace demoevent
