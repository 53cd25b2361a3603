// The map view's scene: showing a map resets it at once and builds it at the next turn of the main queue
// (quad tree, tiles, booths and their groups, pins); the points of interest and the menu of their types
// follow once every type image has answered. Also the camera's home and the zoom limits, pins added and
// removed, and the sprites of the flat overlay.
#include "Modules/Map/HVMapGLView.h"

#include "Base/Model/HVExhibitorLocation.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/HVMapPOI.h"
#include "Base/Model/HVMapPOIType.h"
#include "Base/Model/MapValues.h"
#include "Base/UI/HVMapPin.h"
#include "Modules/Map/FanloMenuItem.h"
#include "Modules/Map/HVImageGL.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVMapBoothsGroupGL.h"
#include "Modules/Map/HVMapPOIGL.h"
#include "Modules/Map/HVMapPinGL.h"
#include "Modules/Map/HVQuadTreeNode.h"
#include "Modules/Map/HVSprite3DGL.h"
#include "Modules/Map/HVTextureGL.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"

#include <algorithm>
#include <cmath>

namespace {

// The type images asked for by one showing of a map: answers carrying another request are ignored.
struct HVMapPOIImagesRequest {
    std::uint64_t display = 0;
};

// Hands the file loader's answers to the view while it exists, so that the loader never keeps it alive.
class HVMapGLViewPOIImagesRelay : public HVFileLoaderDelegate {
public:
    explicit HVMapGLViewPOIImagesRelay(std::weak_ptr<HVMapGLView> view) : view_(std::move(view)) {}
    void didLoadFile(HVFileLoader& loader, const std::string& file, const std::string& url,
                     const std::shared_ptr<void>& context) override {
        if (auto view = view_.lock())
            view->didLoadFile(loader, file, url, context);
    }
    void didFailToLoadFileAtURL(HVFileLoader& loader, const std::string& url,
                                const std::shared_ptr<void>& context) override {
        if (auto view = view_.lock())
            view->didFailToLoadFileAtURL(loader, url, context);
    }

private:
    std::weak_ptr<HVMapGLView> view_;
};

// The smallest n with 256 * 2^n not below the extent.
std::uint64_t doublingsToCover(double extent) {
    std::uint64_t n = 0;
    for (double side = 256; side < extent && n < 40; side *= 2)
        ++n;
    return n;
}

// Booths of the node and of its subtree, and their vertices (geometry and labels).
struct BoothsUnder {
    std::vector<std::shared_ptr<HVMapBoothGL>> booths;
    std::uint64_t vertices = 0;
};

void collectBooths(const HVQuadTreeNode& node, BoothsUnder& under) {
    for (const auto& object : node.objects())
        if (object->sceneKind() == HVSceneKind::Booth) {
            auto booth = std::static_pointer_cast<HVMapBoothGL>(object);
            under.vertices += booth->verticesCount() + booth->textVerticesCount();
            under.booths.push_back(std::move(booth));
        }
}

} // namespace

// Showing a map
// ------------------------------------------------------------------------------------------------

void HVMapGLView::displayMap(std::shared_ptr<HVMap> map, std::vector<std::shared_ptr<HVMapPin>> pins) {
    // The scene's buffers and textures are released in the context that made them.
    makeCurrent();
    setStartWaypoint(nullptr);
    setDestWaypoint(nullptr);
    setQuadTreeNode(nullptr);
    map_ = std::move(map);
    wallHeight_ = map_ ? map_->wallHeightValue() : 0;
    resetUserPosition();
    resetView();
    tiles_.reset(quadTreeNode_.get(), tiles_.vbo() && makeCurrent());
    resetBooths();
    resetPins();
    resetPOIS();
    resetPath();
    const std::uint64_t display = ++display_;
    sceneBuilt_ = false;
    pendingPins_.clear();
    std::weak_ptr<HVMapGLView> weak = std::static_pointer_cast<HVMapGLView>(weak_from_this().lock());
    if (weak.expired()) { // not shared (a view on the stack in a test): build at once
        buildScene(pins);
        return;
    }
    fnd::RunLoop::main().post(weak, [this, display, pins = std::move(pins)] {
        if (display == display_)
            buildScene(pins);
    });
}

HVMapGLView::QuadTreeRoot HVMapGLView::quadTreeRootFor(double maxWidth, double maxHeight, bool hasSize) {
    if (!hasSize)
        return {{0, 0, maxWidth, maxHeight}, 3};
    const std::uint64_t nx = doublingsToCover(maxWidth), ny = doublingsToCover(maxHeight);
    return {{0, 0, std::ldexp(256.0, int(nx)), std::ldexp(256.0, int(ny))}, std::max(nx, ny)};
}

void HVMapGLView::buildScene(const std::vector<std::shared_ptr<HVMapPin>>& pins) {
    clear();
    const QuadTreeRoot root = quadTreeRootFor(camera_.maxWidth(), camera_.maxHeight(), map_ && map_->sizeValue());
    auto node = std::make_unique<HVQuadTreeNode>(root.rect);
    node->subdivideToDepth(root.depth);
    setQuadTreeNode(std::move(node));
    addTiles();
    addBooths();
    sceneBuilt_ = true;
    addPins(pins);
    // Pins added while the scene was being built come after the given ones.
    for (auto& pin : std::exchange(pendingPins_, {}))
        addPinInternal(std::move(pin));
    addPOIS();
    addPath();
    quadTreeNode_->optimize();
    if (!pins.empty()) {
        gfx::Rect zone{pins.front()->position(), gfx::Size{}};
        for (const auto& pin : pins)
            zone = HVQuadTreeNode::unionRect(zone, gfx::Rect{pin->position(), gfx::Size{}});
        redrawZone(zone, 75);
    }
    autozoomOnPathFinding_ = pins.empty();
    redraw();
}

// Camera and zoom limits
// ------------------------------------------------------------------------------------------------

void HVMapGLView::fitCameraToPlan() {
    const gfx::Size plan = mapSize();
    gfx::Size layer;
    if (map_)
        if (auto booths = map_->booths())
            layer = mapSizeFromValue(booths->size()).value_or(gfx::Size{});
    camera_.fitExtent(std::max(plan.width, layer.width), std::max(plan.height, layer.height),
                      map_ ? map_->maxzoomValue() : 0);
}

void HVMapGLView::resetView() {
    fitCameraToPlan();
    camera_.home();
    redraw();
}

// Booths
// ------------------------------------------------------------------------------------------------

std::vector<std::uint32_t> HVMapGLView::palette() const {
    std::vector<std::uint32_t> colours;
    auto module = map_ ? map_->mapModule() : nullptr;
    const fnd::Value packed = module ? module->colors() : fnd::Value();
    if (!packed.isData())
        return colours;
    const fnd::Bytes& bytes = packed.asData();
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
        colours.push_back(std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
                          std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24);
    return colours;
}

void HVMapGLView::addBooths() {
    if (!map_ || !context_ || !context_->makeCurrent())
        return;
    const std::vector<std::uint32_t> colours = palette();
    // An index past the palette keeps the colour there was.
    auto paint = [&](std::uint32_t index, std::uint32_t& colour) {
        if (index < colours.size())
            colour = colours[index];
    };
    auto layer = map_->booths();
    if (!colours.empty() && layer) {
        paint(layer->iColorH(), colorHighlighted_);
        paint(layer->iColorV(), colorVisit_);
    }
    std::vector<std::shared_ptr<HVMapBooth>> booths;
    if (layer && map_->context()) {
        store::FetchRequest request{std::string(HVMapBooth::entityName())};
        request.predicate = store::Predicate::format("booths == %@", layer);
        for (const auto& object : map_->context()->fetch(request))
            if (auto booth = std::dynamic_pointer_cast<HVMapBooth>(object))
                booths.push_back(std::move(booth));
    }
    if (booths.empty()) {
        std::vector<std::shared_ptr<HVExhibitorLocation>> locations;
        if (map_->context()) {
            store::FetchRequest request{std::string(HVExhibitorLocation::entityName())};
            request.predicate =
                store::Predicate::format("mapId == %@", fnd::Value(std::int64_t(map_->idValue())));
            for (const auto& object : map_->context()->fetch(request))
                if (auto location = std::dynamic_pointer_cast<HVExhibitorLocation>(object))
                    locations.push_back(std::move(location));
        }
        exhibitorsLocations_ = std::move(locations);
        return;
    }

    const std::uint32_t iconVBO = makeBoothsIconVBO();
    boothsGLOnScreen_.clear();
    const std::weak_ptr<HVMapGLView> weak = std::static_pointer_cast<HVMapGLView>(weak_from_this().lock());
    std::vector<std::shared_ptr<HVMapBoothGL>> set;
    set.reserve(booths.size());
    for (const auto& booth : booths) {
        auto boothGL = std::make_shared<HVMapBoothGL>();
        if (!colours.empty()) {
            std::uint32_t border = boothGL->colorBorder(), fill = boothGL->colorFill(),
                          selected = boothGL->colorSelected(), text = boothGL->colorText();
            paint(booth->iColorBorder(), border);
            paint(booth->iColorFill(), fill);
            paint(booth->iColorSelected(), selected);
            paint(booth->iColorText(), text);
            boothGL->setColorBorder(border);
            boothGL->setColorFill(fill);
            boothGL->setColorSelected(selected);
            boothGL->setColorText(text);
        }
        boothGL->setMapGLView(weak);
        boothGL->setWaypoint(booth);
        if (quadTreeNode_)
            quadTreeNode_->addObjectGL(boothGL);
        const std::string icon = boothGL->iconPath();
        if (!icon.empty()) {
            boothGL->setIconVBO(iconVBO);
            auto texture =
                textureManager_ ? textureManager_->textuteWithURL(icon) : HVTextureGL::withURL(icon);
            texture->setMipmapped(true);
            boothGL->setIconTexture(std::move(texture));
        }
        set.push_back(std::move(boothGL));
    }
    boothsGroupsGL_.clear();
    const std::uint64_t groups = quadTreeNode_ ? createBoothsGroupInQuadTreeNode(*quadTreeNode_) : 0;
    boothsGroupsGLOnScreen_.clear();
    boothsGroupsGLOnScreen_.reserve(groups);
    boothsGL_ = std::move(set);
}

void HVMapGLView::makeBoothsGroup(HVQuadTreeNode& node, std::vector<std::shared_ptr<HVMapBoothGL>> booths) {
    auto group = std::make_shared<HVMapBoothsGroupGL>();
    group->setFontGL(font());
    // The group covers its booths, so that shrinking the tree's rectangles keeps them tight.
    std::optional<gfx::Rect> cover;
    for (const auto& booth : booths) {
        const gfx::Rect extent = HVQuadTreeNode::extentOf(*booth);
        cover = cover ? HVQuadTreeNode::unionRect(*cover, extent) : extent;
    }
    group->setBbox(cover.value_or(gfx::Rect{}));
    group->setBoothsGL(booths);
    auto objects = node.objects();
    objects.push_back(group);
    node.setObjects(std::move(objects));
    boothsGroupsGL_.push_back(std::move(group));
}

std::uint64_t HVMapGLView::createBoothsGroupInQuadTreeNode(HVQuadTreeNode& node) {
    BoothsUnder under;
    for (HVQuadTreeNode* n : node.allNodes())
        collectBooths(*n, under);
    if (under.vertices == 0)
        return 0;
    if (under.vertices < kBoothsGroupVertices || node.children().empty()) {
        makeBoothsGroup(node, std::move(under.booths));
        return 1;
    }
    // The booths that straddle the children's cells stay here: they get groups of their own, each below
    // the limit, before the work passes to the children.
    std::uint64_t made = 0;
    BoothsUnder own;
    collectBooths(node, own);
    std::vector<std::shared_ptr<HVMapBoothGL>> chunk;
    std::uint64_t chunkVertices = 0;
    for (auto& booth : own.booths) {
        const std::uint64_t vertices = booth->verticesCount() + booth->textVerticesCount();
        if (!chunk.empty() && chunkVertices + vertices >= kBoothsGroupVertices) {
            makeBoothsGroup(node, std::exchange(chunk, {}));
            chunkVertices = 0;
            ++made;
        }
        chunk.push_back(std::move(booth));
        chunkVertices += vertices;
    }
    if (!chunk.empty()) {
        makeBoothsGroup(node, std::move(chunk));
        ++made;
    }
    for (const auto& child : node.children())
        made += createBoothsGroupInQuadTreeNode(*child);
    return made;
}

void HVMapGLView::resetBooths() {
    boothsGL_.clear();
    boothsGroupsGL_.clear();
    exhibitorsLocations_.reset();
    if (boothsIconVBO_ && context_ && context_->makeCurrent())
        gl::functions().DeleteBuffers(1, &boothsIconVBO_);
    boothsIconVBO_ = 0;
}

// Pins
// ------------------------------------------------------------------------------------------------

void HVMapGLView::addPins(const std::vector<std::shared_ptr<HVMapPin>>& pins) {
    pinsGL_.clear();
    pinsGL_.reserve(pins.size());
    pinsGLOnScreen_.clear();
    for (const auto& pin : pins)
        addPinInternal(pin);
}

void HVMapGLView::resetPins() {
    pinsGL_.clear();
}

void HVMapGLView::addPin(std::shared_ptr<HVMapPin> pin) {
    if (!pin)
        return;
    if (!sceneBuilt_) {
        pendingPins_.push_back(std::move(pin));
        return;
    }
    addPinInternal(std::move(pin));
}

std::shared_ptr<HVMapPinGL> HVMapGLView::addPinInternal(std::shared_ptr<HVMapPin> pin) {
    // A pin is made of textures: without a context there is nothing to show it with.
    if (!makeCurrent())
        return nullptr;
    auto bundleTexture = [this](const char* name) {
        return textureManager_ ? textureManager_->textuteWithPath(name) : HVTextureGL::withPath(name);
    };
    if (!pinTexture1_)
        pinTexture1_ = bundleTexture("mapPointer");
    if (!pinTexture2_)
        pinTexture2_ = bundleTexture("mapPointer2");
    auto pinGL = std::make_shared<HVMapPinGL>(std::move(pin), wallHeight_, font());
    pinGL->image1()->setTexture(pinTexture1_);
    pinGL->image2()->setTexture(pinTexture2_);
    pinsGL_.push_back(pinGL);
    if (quadTreeNode_)
        quadTreeNode_->addObjectGL(pinGL);
    redraw();
    return pinGL;
}

void HVMapGLView::removePin(const std::shared_ptr<HVMapPin>& pin) {
    makeCurrent();
    std::erase(pendingPins_, pin);
    auto it = std::find_if(pinsGL_.begin(), pinsGL_.end(), [&](const auto& p) { return p->pin() == pin; });
    if (it == pinsGL_.end())
        return;
    redraw();
    if (quadTreeNode_)
        quadTreeNode_->removeObjectGL(it->get());
    std::erase(pinsGLOnScreen_, it->get());
    pinsGL_.erase(it);
}

bool HVMapGLView::updatePins() {
    bool changed = false;
    for (const auto& pin : pinsGL_)
        changed = pin->update() || changed; // every pin moves its own look on
    return changed;
}

void HVMapGLView::drawPins() {
    for (HVObjectGL* pin : pinsGLOnScreen_)
        static_cast<HVMapPinGL*>(pin)->draw();
}

void HVMapGLView::drawPOIs() {
    for (HVObjectGL* poi : poisGLOnScreen_)
        static_cast<HVMapPOIGL*>(poi)->draw();
}

// Points of interest
// ------------------------------------------------------------------------------------------------

void HVMapGLView::addPOIS() {
    poisTypes_.clear();
    poisImages_.clear();
    poisImagesSelected_.clear();
    poisImagesToLoad_.clear();
    if (!map_)
        return;
    for (const auto& poi : map_->pois())
        if (auto type = poi->type();
            type && std::find(poisTypes_.begin(), poisTypes_.end(), type) == poisTypes_.end())
            poisTypes_.push_back(std::move(type));
    if (map_->pois().empty())
        return; // no layer and no menu
    // Each distinct address is awaited once; an empty one has nothing to wait for.
    std::vector<std::string> addresses;
    for (const auto& type : poisTypes_)
        for (std::string url : {type->image(), type->imageSelected()})
            if (!url.empty() && poisImagesToLoad_.insert(url).second)
                addresses.push_back(std::move(url));
    if (addresses.empty() || !fileLoader_) {
        poisImagesToLoad_.clear();
        addPOISMenu();
        return;
    }
    if (!poiImagesRelay_)
        poiImagesRelay_ = std::make_shared<HVMapGLViewPOIImagesRelay>(
            std::static_pointer_cast<HVMapGLView>(weak_from_this().lock()));
    auto request = std::make_shared<HVMapPOIImagesRequest>(HVMapPOIImagesRequest{display_});
    // Shipped copies answer inside the loader's calls: every address is counted before the first asks.
    for (const std::string& url : addresses)
        fileLoader_->loadFileAtURL(url, poiImagesRelay_, request);
}

void HVMapGLView::didLoadFile(HVFileLoader&, const std::string& file, const std::string& url,
                              const std::shared_ptr<void>& context) {
    if (context)
        poiImageAnswered(url, static_cast<HVMapPOIImagesRequest*>(context.get())->display, &file);
}

void HVMapGLView::didFailToLoadFileAtURL(HVFileLoader&, const std::string& url,
                                         const std::shared_ptr<void>& context) {
    if (context)
        poiImageAnswered(url, static_cast<HVMapPOIImagesRequest*>(context.get())->display, nullptr);
}

void HVMapGLView::poiImageAnswered(const std::string& url, std::uint64_t display, const std::string* file) {
    if (display != display_ || !poisImagesToLoad_.count(url))
        return; // asked for by a map shown before, or already answered
    gfx::ImagePtr image;
    if (file && !file->empty())
        image = gfx::Image::decode(reinterpret_cast<const std::uint8_t*>(file->data()), file->size());
    if (image)
        for (const auto& type : poisTypes_) {
            if (type->image() == url)
                poisImages_[type->idValue()] = image;
            if (type->imageSelected() == url)
                poisImagesSelected_[type->idValue()] = image;
        }
    poisImagesToLoad_.erase(url);
    if (poisImagesToLoad_.empty())
        addPOISMenu();
}

void HVMapGLView::addPOISMenu() {
    std::weak_ptr<HVMapGLView> weak = std::static_pointer_cast<HVMapGLView>(weak_from_this().lock());
    const std::uint64_t display = display_;
    auto build = [this, display] {
        if (display != display_ || !map_ || !context_ || !context_->makeCurrent())
            return;
        auto find = [](const auto& images, std::int64_t id) -> gfx::ImagePtr {
            auto it = images.find(id);
            return it == images.end() ? nullptr : it->second;
        };
        auto textureFor = [this](const std::string& url, const gfx::ImagePtr& image) {
            std::shared_ptr<HVTextureGL> texture = textureManager_ && !url.empty()
                                                       ? textureManager_->textuteWithURL(url)
                                                       : HVTextureGL::withURL(url);
            if (image)
                texture->fillWithImage(*image); // only the first fill of a shared texture uploads
            return texture;
        };
        poisGLOnScreen_.clear();
        std::vector<std::shared_ptr<HVMapPOIGL>> sprites;
        for (const auto& poi : map_->pois()) {
            auto sprite = std::make_shared<HVMapPOIGL>(wallHeight_);
            sprite->setHidden(true);
            sprite->setSize({32, 32});
            sprite->setWaypoint(poi);
            if (auto type = poi->type()) {
                sprite->setTexture(textureFor(type->image(), find(poisImages_, type->idValue())));
                sprite->setTextureSelected(
                    textureFor(type->imageSelected(), find(poisImagesSelected_, type->idValue())));
            }
            if (quadTreeNode_)
                quadTreeNode_->addObjectGL(sprite);
            sprites.push_back(std::move(sprite));
        }
        poisGL_ = std::move(sprites);
        gl::functions().Flush();
        std::vector<std::shared_ptr<FanloMenuItem>> items;
        for (const auto& type : poisTypes_) {
            auto item =
                std::make_shared<FanloMenuItem>(find(poisImages_, type->idValue()),
                                                find(poisImagesSelected_, type->idValue()), nullptr, nullptr);
            item->setBounds({0, 0, 44, 44});
            item->setType(FanloMenuItem::Toggle);
            items.push_back(std::move(item));
        }
        if (onAddPOIsMenu)
            onAddPOIsMenu(items);
        redraw();
    };
    if (weak.expired())
        build();
    else
        fnd::RunLoop::main().post(weak, build);
}

void HVMapGLView::resetPOIS() {
    if (fileLoader_ && poiImagesRelay_)
        fileLoader_->cancelLoadingOfFileforDelegate(poiImagesRelay_.get());
    poisTypes_.clear();
    poisGL_.clear();
    poisImages_.clear();
    poisImagesSelected_.clear();
    poisImagesToLoad_.clear();
}

void HVMapGLView::showPOIType(std::uint64_t index) {
    setPOITypeHidden(index, false);
}

void HVMapGLView::hidePOIType(std::uint64_t index) {
    setPOITypeHidden(index, true);
}

void HVMapGLView::setPOITypeHidden(std::uint64_t index, bool hidden) {
    if (index >= poisTypes_.size())
        return;
    const auto& type = poisTypes_[index];
    for (const auto& sprite : poisGL_)
        if (sprite->poi() && sprite->poi()->type() == type)
            sprite->setHidden(hidden);
    redraw();
}
