// The map's scene geometry: building the booth groups of 5,000 booths of 4 to 60 points with names and
// icons (each group under 16,384 vertices, as scene building forms them), beside a floor that only unpacks
// their points into vertices, and building the label font's atlas. The goal: the booth groups under 100 ms.
#include "Base/Model/EventModel.h"
#include "Base/Model/MapValues.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/MapGeometry/Triangulation.h"
#include "Modules/Map/HVFontGL.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVMapBoothsGroupGL.h"
#include "Modules/Map/HVTextureGL.h"
#include "Platform/GL/Context.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kBooths = 5000;
// The bound is exclusive: a group is closed before the booth that would bring it to 16,384
// vertices or more.
constexpr std::uint64_t kGroupVertices = 16384;

// Input shared by the three benchmarks. Members are destroyed in reverse order, so the booths,
// textures and font go before the store and the GL context they were made with.
struct Scene {
    std::shared_ptr<gl::Context> context;
    std::shared_ptr<store::Coordinator> coordinator;
    std::shared_ptr<store::Context> store;
    std::shared_ptr<HVFontGL> font;
    std::shared_ptr<HVTextureGL> logo;
    std::vector<std::shared_ptr<HVMapBooth>> entities;
    std::vector<std::vector<std::shared_ptr<HVMapBoothGL>>> groups;

    Scene() {
        context = gl::Context::create();
        // GL calls act on the thread's current context, so this comes before the font and the logo
        // texture are made.
        context->makeCurrent();
        coordinator = store::Coordinator::create(eventModel());
        coordinator->addInMemoryStore();
        store = store::Context::create(coordinator);
        font = HVFontGL::create(HVMapBooth::defaultFont(), HVFontGL::mapAlphabet(), 2);
        logo = HVTextureGL::withImage(*gfx::Image::filled(64, 64, gfx::Color::rgb(1, 0.5, 0)));
        // The fixed seed gives the same corner counts on each run, which keeps timings comparable.
        std::mt19937 random(5000);
        std::uniform_int_distribution<int> corners(4, 60);
        std::vector<std::shared_ptr<HVMapBoothGL>> group;
        std::uint64_t vertices = 0;
        for (int i = 0; i < kBooths; ++i) {
            // A convex outline of n points around the booth's centre, fanned into triangles.
            const int n = corners(random);
            // Integer division lays the booths out in 100 columns and 50 rows, 40 units apart:
            // booth 250 is centred at (2000, 80). With a radius of 16, neighbours keep a gap of at
            // least 8 units.
            const double cx = 40.0 * (i % 100), cy = 40.0 * (i / 100);
            std::vector<gfx::Point> points;
            fnd::Bytes indices;
            for (int k = 0; k < n; ++k) {
                const double a = 2 * M_PI * k / n;
                points.push_back({cx + 16 * std::cos(a), cy + 16 * std::sin(a)});
            }
            // Each triangle shares corner 0, which is right only for a convex outline. Four
            // corners give (0, 1, 2) and (0, 2, 3); n corners give n - 2 triangles.
            for (int k = 1; k + 1 < n; ++k)
                for (int index : {0, k, k + 1}) {
                    // An index takes two bytes, low byte first. With at most 60 corners the
                    // highest index is 59, so the high byte is always 0.
                    indices.push_back(std::uint8_t(index));
                    indices.push_back(0);
                }
            auto booth = HVMapBooth::insertInManagedObjectContext(*store);
            booth->setName(fnd::Value("Stand " + std::to_string(i + 1)));
            booth->setPts(fnd::Value(packPoints(points)));
            booth->setIndices(fnd::Value(indices));
            booth->setBbox(mapValueFromRect({cx - 16, cy - 16, 32, 32}));
            booth->setInnerbox(mapValueFromRect({cx - 11, cy - 11, 22, 22}));
            entities.push_back(booth);
            auto boothGL = std::make_shared<HVMapBoothGL>();
            boothGL->setWaypoint(booth);
            boothGL->setIconTexture(logo);
            // The count is read once the outline, name and icon are set. With 16,300 vertices in
            // the group, a booth of 84 would reach the limit and so opens the next group.
            if (vertices + boothGL->verticesCount() >= kGroupVertices) {
                groups.push_back(std::move(group));
                // A moved-from vector has unspecified contents; clearing it makes it surely empty
                // for reuse.
                group.clear();
                vertices = 0;
            }
            vertices += boothGL->verticesCount();
            group.push_back(std::move(boothGL));
        }
        // The loop closes a group only when another booth overflows it, so the last one is added
        // here.
        groups.push_back(std::move(group));
    }
};

Scene& scene() {
    // Built on the first call and kept until exit; the benchmarks call this before their timed
    // loops, so set-up is not measured.
    static Scene s;
    return s;
}

void BM_BoothGroups5000(benchmark::State& state) {
    Scene& s = scene();
    std::vector<std::shared_ptr<HVMapBoothsGroupGL>> built(s.groups.size());
    // The group objects and their font are prepared untimed. Each iteration then sets the booths
    // on the same objects again, so later iterations replace what earlier ones set.
    for (auto& group : built) {
        group = std::make_shared<HVMapBoothsGroupGL>();
        group->setFontGL(s.font);
    }
    for (auto _ : state)
        for (std::size_t g = 0; g < s.groups.size(); ++g)
            built[g]->setBoothsGL(s.groups[g]);
    state.counters["groups"] = double(s.groups.size());
    state.counters["booths"] = kBooths;
}
BENCHMARK(BM_BoothGroups5000)->Unit(benchmark::kMillisecond);

// The floor: unpacking every booth's points into float vertices, no indices, labels or upload.
void BM_BoothPointsFloor(benchmark::State& state) {
    Scene& s = scene();
    std::vector<float> vertices;
    for (auto _ : state) {
        // Clearing keeps the capacity, so only the first iteration pays for growing the vector.
        vertices.clear();
        for (const auto& booth : s.entities)
            for (const gfx::Point& p : unpackPoints(booth->pts().asData())) {
                vertices.push_back(float(p.x));
                vertices.push_back(float(p.y));
            }
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(BM_BoothPointsFloor)->Unit(benchmark::kMillisecond);

void BM_LabelFontAtlas(benchmark::State& state) {
    // Called for its side effect: the scene's GL context is current even when this benchmark runs
    // alone.
    scene();
    for (auto _ : state) {
        auto font = HVFontGL::create(HVMapBooth::defaultFont(), HVFontGL::mapAlphabet(), 2);
        benchmark::DoNotOptimize(font.get());
    }
}
BENCHMARK(BM_LabelFontAtlas)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
