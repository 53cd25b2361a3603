// A map view with a scene of flat coloured quads (drawn as the view's tiles) and counters on its hooks, and a
// map in an in-memory store for the user's position.
#pragma once

#include "GLTestSupport.h"

#include "Base/Model/EventModel.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapPF.h"
#include "Base/Model/MapGeometry/Triangulation.h"
#include "Base/Model/MapValues.h"
#include "Modules/Map/HVCameraGL.h"
#include "Modules/Map/HVMapGLView.h"
#include "Modules/Map/HVMapTileGL.h"
#include "Modules/Map/HVObjectGL.h"
#include "Modules/Map/HVQuadTreeNode.h"
#include "Modules/Map/HVSprite3DGL.h"
#include "Platform/Foundation/Log.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/Application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// A square of the colour centred on its position, `half` map units each way, flat on the floor or raised. A
// tile to the view (which the test view draws by its own draw).
class TestQuadGL : public HVMapTileGL {
public:
    TestQuadGL(float x, float y, float half, std::uint32_t rgba, float z = 0)
        : HVMapTileGL(0, 0, 1), half_(half), rgba_(rgba) {
        setMatrix(HVMatrix4MakeTranslation(x, y, z));
    }
    gfx::Rect bbox() const override { return {-half_, -half_, 2.0 * half_, 2.0 * half_}; }
    void draw() override {
        if (hidden())
            return;
        beginDraw();
        const gl::Functions& gl = gl::functions();
        const GLfloat h = half_;
        const GLfloat vertices[] = {-h, -h, 0, h, -h, 0, -h, h, 0, h, h, 0};
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.VertexPointer(3, GL_FLOAT, 0, vertices);
        gl.Color4ub(GLubyte(rgba_ >> 24), GLubyte(rgba_ >> 16), GLubyte(rgba_ >> 8), GLubyte(rgba_));
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.DisableClientState(GL_VERTEX_ARRAY);
        endDraw();
    }

private:
    float half_;
    std::uint32_t rgba_;
};

class TestMapView : public HVMapGLView {
public:
    using HVMapGLView::HVMapGLView;
    using HVMapGLView::mapSize;

    int pinQueries = 0, pathQueries = 0, flushes = 0, frames = 0;
    bool pinsChanged = false, pathChanged = false;
    // GL state seen by the flat overlay step.
    GLboolean overlayDepthTest = GL_FALSE;
    GLint overlayDepthFunc = 0;

protected:
    void drawTiles() override {
        ++frames;
        for (HVObjectGL* tile : scene().tilesGLOnScreen())
            tile->draw();
    }
    void drawPOIs() override {
        const gl::Functions& gl = gl::functions();
        overlayDepthTest = gl.IsEnabled(GL_DEPTH_TEST);
        gl.GetIntegerv(GL_DEPTH_FUNC, &overlayDepthFunc);
    }
    bool updatePins() override {
        ++pinQueries;
        return pinsChanged;
    }
    bool updatePath() override {
        ++pathQueries;
        return pathChanged;
    }
    void flushOffscreenTextures() override { ++flushes; }
};

// Eye to world: the view's points scaled to map units and moved, as a 2D camera is.
inline _HVMatrix4 camera2D(float x, float y, float unitsPerPoint) {
    return HVMatrix4Scale(HVMatrix4MakeTranslation(x, y, 0), unitsPerPoint, unitsPerPoint, 1);
}

// An eye at height h above (x, y), looking down and tilted by the angle about its x axis.
inline _HVMatrix4 camera3D(float x, float y, float h, float tilt) {
    _HVMatrix4 rx = HVMatrix4Identity();
    rx.m11 = std::cos(tilt);
    rx.m12 = std::sin(tilt);
    rx.m21 = -std::sin(tilt);
    rx.m22 = std::cos(tilt);
    return HVMatrix4MakeTranslation(x, y, h) * rx;
}

// Log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        previous_ = fnd::setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { fnd::setLogSink(previous_); }
    bool contains(const std::string& text) const {
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    fnd::LogSink previous_;
};

// A map of the size in an in-memory event store.
struct TestMapStore {
    std::shared_ptr<store::Coordinator> coordinator;
    std::shared_ptr<store::Context> context;
    std::shared_ptr<HVMap> map;

    TestMapStore(double width, double height, double wallHeight) {
        coordinator = store::Coordinator::create(eventModel());
        EXPECT_TRUE(coordinator->addInMemoryStore());
        context = store::Context::create(coordinator);
        map = HVMap::insertInManagedObjectContext(*context);
        map->setSize(fnd::Value::array({width, height}));
        map->setWallHeightValue(wallHeight);
    }
};

// Little-endian 16-bit indices, as the store keeps a triangulation.
inline fnd::Value indexBytes(const std::vector<std::uint16_t>& values) {
    fnd::Bytes bytes;
    for (std::uint16_t v : values) {
        bytes.push_back(std::uint8_t(v));
        bytes.push_back(std::uint8_t(v >> 8));
    }
    return fnd::Value(bytes);
}

// Named images (pins, the user's marker, the radial menu's button) come from the application's resources.
inline void searchApplicationImages() {
    static bool searched = [] {
        ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
        return true;
    }();
    (void)searched;
}

// The pixel of an ARGB32 image as 0xRRGGBBAA, alpha not premultiplied.
inline std::uint32_t rgbaAt(const gfx::ImagePtr& image, int x, int y) {
    gfx::Color::RGBA c = image->pixel(x, y).rgba();
    auto byte = [](double v) { return std::uint32_t(std::lround(v * 255)); };
    return byte(c.red) << 24 | byte(c.green) << 16 | byte(c.blue) << 8 | byte(c.alpha);
}

// A booth of the outline in the layer, triangulated as a fan, its bounding box as both boxes, named and
// placed at the box's centre as a route end.
inline std::shared_ptr<HVMapBooth> insertBooth(store::Context& context, HVMapBooths& layer,
                                               const std::vector<gfx::Point>& outline,
                                               const std::string& name) {
    auto booth = HVMapBooth::insertInManagedObjectContext(context);
    booth->setPts(fnd::Value(packPoints(outline)));
    std::vector<std::uint16_t> fan;
    for (std::size_t i = 1; i + 1 < outline.size(); ++i)
        fan.insert(fan.end(), {0, std::uint16_t(i), std::uint16_t(i + 1)});
    booth->setIndices(indexBytes(fan));
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const gfx::Point& p : outline)
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    const gfx::Rect box{x0, y0, x1 - x0, y1 - y0};
    booth->setBbox(mapValueFromRect(box));
    booth->setInnerbox(mapValueFromRect(box));
    booth->setWaypointName(name);
    booth->setWaypointPosition(box.center());
    layer.addBoothsObject(booth);
    return booth;
}

inline std::vector<gfx::Point> corners(const gfx::Rect& r) {
    return {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}};
}

// A 400 x 300 map with a path-finding frame of the scale (8 directions) and three booths 20 units wide: Alpha
// at (20, 20), Beta at (300, 200) and Gamma at (300, 40).
struct RouteMapStore : TestMapStore {
    std::shared_ptr<HVMapPF> pf;
    std::shared_ptr<HVMapBooths> layer;
    std::shared_ptr<HVMapBooth> a, b, c;

    explicit RouteMapStore(float pfScale) : TestMapStore(400, 300, 10) {
        pf = HVMapPF::insertInManagedObjectContext(*context);
        pf->setOrigin(fnd::Value::array({0.0, 0.0}));
        pf->setSize(fnd::Value::array({400.0, 300.0}));
        pf->setScaleValue(pfScale);
        pf->setDirValue(8);
        map->setPf(pf);
        layer = HVMapBooths::insertInManagedObjectContext(*context);
        map->setBooths(layer);
        a = booth("Alpha", {20, 20, 20, 20});
        b = booth("Beta", {300, 200, 20, 20});
        c = booth("Gamma", {300, 40, 20, 20});
    }
    std::shared_ptr<HVMapBooth> booth(const std::string& name, const gfx::Rect& r) {
        return insertBooth(*context, *layer, corners(r), name);
    }
};
