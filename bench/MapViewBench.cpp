// The map view's frame loop: the visibility pass (frustum and walk) over 10,000 objects in a 4096 x 2048 quad
// tree against a brute-force rectangle test of every object (the floor), an idle tick, and the view's clear
// at 750 x 1334 pixels (the GL buffers cleared, the layer's frame made transparent without reading it back)
// against a bare glClear and a memset of a frame of the same size (the floor). The goal: the visibility pass
// under 0.5 ms. The run ends with each measure's ratio to its floor.
#include "Base/Model/EventModel.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapPF.h"
#include "Base/Model/MapGeometry/Triangulation.h"
#include "Base/Model/MapValues.h"
#include "Modules/Map/HVCameraGL.h"
#include "Modules/Map/HVFrustumGL.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVMapGLView.h"
#include "Modules/Map/HVObjectGL.h"
#include "Modules/Map/HVPathFindingGrid.h"
#include "Modules/Map/HVQuadTreeNode.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/Application.h"
#include "bench/FloorRatio.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>
#include <random>
#include <vector>

namespace {

// A booth without geometry, label or icon: the view sorts it into its booth list and draws nothing of it.
// Its extent is its own (a booth's comes from its store entity, which it has not): without it every booth
// would sit at the origin and a view away from the origin would find none.
class BenchBoothGL : public HVMapBoothGL {
public:
    explicit BenchBoothGL(const gfx::Rect& box) : box_(box) {}
    gfx::Rect bbox() const override { return box_; }

private:
    gfx::Rect box_;
};

class BenchMapView : public HVMapGLView {
public:
    using HVMapGLView::HVMapGLView;
    using HVMapGLView::present;
    using HVMapGLView::updateVisibility;
};

// 10,000 booths of 8 to 40 map units, placed at random over a 4096 x 2048 plan, subdivided to depth 6 as a
// large map's tree is.
struct Scene {
    std::vector<std::shared_ptr<HVObjectGL>> objects;
    std::vector<gfx::Rect> extents;

    Scene() {
        std::mt19937 random(11);
        std::uniform_real_distribution<double> x(0, 4050), y(0, 2000), size(8, 40);
        for (int i = 0; i < 10000; ++i) {
            gfx::Rect box{x(random), y(random), size(random), size(random)};
            objects.push_back(std::make_shared<BenchBoothGL>(box));
            extents.push_back(box);
        }
    }

    std::unique_ptr<HVQuadTreeNode> tree() const {
        auto root = std::make_unique<HVQuadTreeNode>(gfx::Rect{0, 0, 4096, 2048});
        root->subdivideToDepth(6);
        for (const auto& object : objects)
            root->addObjectGL(object);
        root->optimize();
        return root;
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

// A 2D camera over the plan: a 375 x 667 point screen showing `unitsPerPoint` map units a point from (x, y).
_HVMatrix4 camera(float x, float y, float unitsPerPoint) {
    return HVMatrix4Scale(HVMatrix4MakeTranslation(x, y, 0), unitsPerPoint, unitsPerPoint, 1);
}

std::shared_ptr<BenchMapView> makeView(const gfx::Rect& frame) {
    auto view = std::make_shared<BenchMapView>(frame);
    view->layoutIfNeeded();
    return view;
}

void visibilityPass(benchmark::State& state, float unitsPerPoint, float x, float y) {
    auto view = makeView({0, 0, 375, 667});
    view->scene().setQuadTreeNode(scene().tree());
    view->camera().eye()->setMatrix(camera(x, y, unitsPerPoint));
    view->draw(); // a frame sets the frustum
    for (auto _ : state) {
        view->updateVisibility();
        benchmark::DoNotOptimize(view->scene().boothsGLOnScreen().data());
    }
    state.counters["onScreen"] = double(view->scene().boothsGLOnScreen().size());
}

// Zoomed in (a point a map unit: a tenth of the plan on screen) and out (the whole plan).
void BM_VisibilityPassZoomedIn(benchmark::State& state) {
    visibilityPass(state, 1.0f, 1000, 400);
}
BENCHMARK(BM_VisibilityPassZoomedIn)->Unit(benchmark::kMicrosecond);

void BM_VisibilityPassWholePlan(benchmark::State& state) {
    visibilityPass(state, 11.0f, 0, 0);
}
BENCHMARK(BM_VisibilityPassWholePlan)->Unit(benchmark::kMicrosecond);

// The floor: every object's extent tested against the visible rectangle of the pass, no tree.
void visibilityFloor(benchmark::State& state, const gfx::Rect& visible) {
    Scene& s = scene();
    std::vector<HVObjectGL*> onScreen;
    onScreen.reserve(s.objects.size());
    for (auto _ : state) {
        onScreen.clear();
        for (std::size_t i = 0; i < s.extents.size(); ++i)
            if (s.extents[i].intersects(visible))
                onScreen.push_back(s.objects[i].get());
        benchmark::DoNotOptimize(onScreen.data());
    }
    state.counters["onScreen"] = double(onScreen.size());
}

// The screen of 375 x 667 points at the pass's map units a point, from its corner.
void BM_VisibilityFloorBruteForce(benchmark::State& state) {
    visibilityFloor(state, {1000, 400, 375, 667});
}
BENCHMARK(BM_VisibilityFloorBruteForce)->Unit(benchmark::kMicrosecond);

void BM_VisibilityFloorWholePlan(benchmark::State& state) {
    visibilityFloor(state, {0, 0, 375 * 11.0, 667 * 11.0});
}
BENCHMARK(BM_VisibilityFloorWholePlan)->Unit(benchmark::kMicrosecond);

// A still map at a display-link tick: the redraw query and nothing else.
void BM_IdleTick(benchmark::State& state) {
    auto view = makeView({0, 0, 375, 667});
    view->draw();
    for (auto _ : state)
        view->draw();
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kNanosecond);

// GL renders on llvmpipe's threads: both sides count the whole process's CPU time.
void BM_ClearAndPresent750x1334(benchmark::State& state) {
    auto view = makeView({0, 0, 375, 667});
    for (auto _ : state)
        view->clear();
    state.counters["pixels"] = double(view->backingWidth()) * view->backingHeight();
}
BENCHMARK(BM_ClearAndPresent750x1334)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The floor: the same clear in bare GL, and the frame of the same size made transparent by one memset, as
// the view's clear writes its layer's frame.
void BM_ClearFloor(benchmark::State& state) {
    auto view = makeView({0, 0, 375, 667});
    view->context()->makeCurrent();
    const gl::Functions& gl = gl::functions();
    std::vector<std::uint8_t> pixels(std::size_t(view->backingWidth()) * view->backingHeight() * 4);
    for (auto _ : state) {
        // The view draws without multisampling, into its default framebuffer.
        gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, view->defaultFramebuffer());
        gl.ClearColor(0, 0, 0, 0);
        gl.ClearDepthf(1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        std::memset(pixels.data(), 0, pixels.size());
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_ClearFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The obstacle grid of a map with booths in rows: its frame at a cell a map unit.
void gridPass(benchmark::State& state, double width, double height, int columns, int rows) {
    auto coordinator = store::Coordinator::create(eventModel());
    coordinator->addInMemoryStore();
    auto context = store::Context::create(coordinator);
    auto map = HVMap::insertInManagedObjectContext(*context);
    auto pf = HVMapPF::insertInManagedObjectContext(*context);
    pf->setOrigin(fnd::Value::array({0.0, 0.0}));
    pf->setSize(fnd::Value::array({width, height}));
    pf->setScaleValue(1);
    pf->setDirValue(8);
    map->setPf(pf);
    auto layer = HVMapBooths::insertInManagedObjectContext(*context);
    map->setBooths(layer);
    fnd::Bytes indices;
    for (std::uint16_t i : {0, 1, 2, 0, 2, 3}) {
        indices.push_back(std::uint8_t(i));
        indices.push_back(0);
    }
    const double cellW = width / columns, cellH = height / rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const gfx::Rect box{c * cellW + 2, r * cellH + 2, cellW - 4, cellH - 4};
            const gfx::Point corners[] = {{box.minX(), box.minY()},
                                          {box.maxX(), box.minY()},
                                          {box.maxX(), box.maxY()},
                                          {box.minX(), box.maxY()}};
            auto booth = HVMapBooth::insertInManagedObjectContext(*context);
            booth->setPts(fnd::Value(packPoints(corners)));
            booth->setIndices(fnd::Value(indices));
            booth->setBbox(mapValueFromRect(box));
            layer->addBoothsObject(booth);
        }
    auto gl = gl::Context::create();
    gl->makeCurrent();
    for (auto _ : state) {
        auto grid = HVGeneratePathFindingMap(*map, nullptr, nullptr);
        benchmark::DoNotOptimize(grid->data());
    }
    gl::Context::clearCurrent();
    state.counters["booths"] = double(columns) * rows;
}

// 5,000 booths on a 1024 x 1024 grid, and 300 on a 200 x 160 one (the size of the demo event's maps).
void BM_GridPass1024With5000Booths(benchmark::State& state) {
    gridPass(state, 1024, 1024, 100, 50);
}
BENCHMARK(BM_GridPass1024With5000Booths)->Unit(benchmark::kMillisecond);

void BM_GridPass200x160With300Booths(benchmark::State& state) {
    gridPass(state, 200, 160, 20, 15);
}
BENCHMARK(BM_GridPass200x160With300Booths)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // glibc's default thresholds make the driver's large buffers come and go with mmap on every frame, which
    // makes GL timings slow and unstable: keep them in the heap.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    ui::Screen::main().setDevice(ui::Device::iPhone6()); // 375 x 667 points at 2x
    return bench::runWithFloors(argc, argv,
                                {{"BM_VisibilityPassZoomedIn", "BM_VisibilityFloorBruteForce"},
                                 {"BM_VisibilityPassWholePlan", "BM_VisibilityFloorWholePlan"},
                                 {"BM_ClearAndPresent750x1334", "BM_ClearFloor"}});
}
