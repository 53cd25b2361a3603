/*
 * Builds the sprites of a map's booths, pins and points of interest, finds those in view and draws
 * them. The sprites are owned by lists here and also placed in a quad tree; updateVisibility sorts
 * the contents of the visible nodes into lists of raw pointers, which the draw methods walk. Those
 * lists own nothing and hold good only while the tree or the owning lists keep the sprites. Image
 * answers and the posted menu block carry the number given by beginShowing, so that late ones for
 * an earlier map are dropped. Work that makes GL objects first makes the view's context current.
 */
#include "Modules/Map/HVMapScene.h"

#include "Base/Model/HVExhibitorLocation.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/HVMapPOI.h"
#include "Base/Model/HVMapPOIType.h"
#include "Base/Model/HVMapWaypointProtocol.h"
#include "Base/Network/HVFileLoader.h"
#include "Base/UI/HVMapPin.h"
#include "Modules/Map/FanloMenuItem.h"
#include "Modules/Map/HVCameraGL.h"
#include "Modules/Map/HVFontGL.h"
#include "Modules/Map/HVFrustumGL.h"
#include "Modules/Map/HVImageGL.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVMapBoothsGroupGL.h"
#include "Modules/Map/HVMapGLView.h"
#include "Modules/Map/HVMapPOIGL.h"
#include "Modules/Map/HVMapPathGL.h"
#include "Modules/Map/HVMapPinGL.h"
#include "Modules/Map/HVMapWaypointIndicatorGL.h"
#include "Modules/Map/HVQuadTreeNode.h"
#include "Modules/Map/HVSprite3DGL.h"
#include "Modules/Map/HVTextureGL.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/GL/Functions.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

// How far past the opening scale the labels come from the magnified atlas.
constexpr double kMagnifiedLabelsFrom = 1.2;

// The type images asked for by one showing of a map: answers carrying another request are ignored.
struct HVMapPOIImagesRequest {
    // The showing's number at the time of the request, compared with display_ when the answer
    // comes.
    std::uint64_t display = 0;
};

// Hands the file loader's answers to the view's scene while the view exists, so that the loader never keeps
// it alive.
class HVMapScenePOIImagesRelay : public HVFileLoaderDelegate {
public:
    explicit HVMapScenePOIImagesRelay(std::weak_ptr<HVMapGLView> view) : view_(std::move(view)) {}
    void didLoadFile(HVFileLoader&, const std::string& file, const std::string& url,
                     const std::shared_ptr<void>& context) override {
        // The cast relies on addPOIS passing this request type as the context whenever it names
        // the relay as delegate.
        if (auto view = view_.lock(); view && context)
            view->scene().poiImageAnswered(url, static_cast<HVMapPOIImagesRequest*>(context.get())->display,
                                           &file);
    }
    void didFailToLoadFileAtURL(HVFileLoader&, const std::string& url,
                                const std::shared_ptr<void>& context) override {
        // A failure is passed on as a null file: the address must still leave the waiting set, or
        // the menu would never be built.
        if (auto view = view_.lock(); view && context)
            view->scene().poiImageAnswered(url, static_cast<HVMapPOIImagesRequest*>(context.get())->display,
                                           nullptr);
    }

private:
    std::weak_ptr<HVMapGLView> view_;
};

// The smallest n with 256 * 2^n not below the extent.
std::uint64_t doublingsToCover(double extent) {
    std::uint64_t n = 0;
    // An extent of 1000 takes two doublings (256, 512, 1024), and one of 256 or less takes none.
    // The limit of 40 ends the loop for an infinite extent.
    for (double side = 256; side < extent && n < 40; side *= 2)
        ++n;
    return n;
}

// Booths of the node and of its subtree, and their vertices (geometry and labels).
struct BoothsUnder {
    std::vector<std::shared_ptr<HVMapBoothGL>> booths;
    std::uint64_t vertices = 0;
};

// Adds the booths of this one node; a caller that wants the subtree walks allNodes(). Groups
// already placed on a node have a scene kind of their own and are not counted.
void collectBooths(const HVQuadTreeNode& node, BoothsUnder& under) {
    for (const auto& object : node.objects())
        if (object->sceneKind() == HVSceneKind::Booth) {
            // The static cast rests on the scene kind: an object marked as a booth has to be an
            // HVMapBoothGL.
            auto booth = std::static_pointer_cast<HVMapBoothGL>(object);
            under.vertices += booth->verticesCount() + booth->textVerticesCount();
            under.booths.push_back(std::move(booth));
        }
}

} // namespace

HVMapScene::HVMapScene(HVMapGLView& view) : view_(view) {}

HVMapScene::~HVMapScene() = default;

// Showings and the quad tree
// ------------------------------------------------------------------------------------------------

std::uint64_t HVMapScene::beginShowing() {
    // Until the scene is marked as built, addPin puts its pins in the queue, which starts empty
    // for the new showing.
    built_ = false;
    pendingPins_.clear();
    // Raising the number makes answers and blocks still under way for the previous showing fail
    // their comparison.
    return ++display_;
}

// Empties the content of the map but keeps the font, the pin textures and the flag images, which
// release drops as well.
void HVMapScene::reset() {
    resetBooths();
    pinsGL_.clear();
    resetPOIS();
    view_.makeCurrent(); // the ribbon's buffers go in the context that made them
    pathGL_.reset();
}

void HVMapScene::release() {
    quadTreeNode_.reset();
    // The visible lists point into the tree just destroyed, so they are emptied before anything
    // can walk them.
    forgetVisible();
    boothsGL_.clear();
    boothsGroupsGL_.clear();
    font_.reset();
    pinsGL_.clear();
    pendingPins_.clear();
    poisGL_.clear();
    pinTexture1_.reset();
    pinTexture2_.reset();
    pathGL_.reset();
    startWaypointIndicatorGL_.reset();
    destWaypointIndicatorGL_.reset();
    for (auto* image : {&startFlagImage_, &destFlagImage_, &prevFlagImage_, &nextFlagImage_})
        image->reset();
}

void HVMapScene::cancelImageLoads() {
    if (view_.fileLoader() && poiImagesRelay_)
        view_.fileLoader()->cancelLoadingOfFileforDelegate(poiImagesRelay_.get());
}

// Without a known size the extent is taken as it is, with 3 as the second value. With one, each
// side grows to 256 times a power of two: 1000 by 500 gives a root of 1024 by 512 and the value 2,
// the larger number of doublings, so halving the longer side that many times ends at 256.
HVMapScene::QuadTreeRoot HVMapScene::quadTreeRootFor(double maxWidth, double maxHeight, bool hasSize) {
    if (!hasSize)
        return {{0, 0, maxWidth, maxHeight}, 3};
    const std::uint64_t nx = doublingsToCover(maxWidth), ny = doublingsToCover(maxHeight);
    return {{0, 0, std::ldexp(256.0, int(nx)), std::ldexp(256.0, int(ny))}, std::max(nx, ny)};
}

void HVMapScene::setQuadTreeNode(std::unique_ptr<HVQuadTreeNode> root) {
    quadTreeNode_ = std::move(root);
    // The old nodes are gone after the assignment, and the visible lists must not be read until
    // updateVisibility has filled them from the new tree.
    forgetVisible();
    view_.redraw();
}

void HVMapScene::forgetVisible() {
    visibleNodes_.clear();
    for (auto* list : {&tilesGLOnScreen_, &boothsGLOnScreen_, &boothsGroupsGLOnScreen_, &poisGLOnScreen_,
                       &pinsGLOnScreen_})
        list->clear();
}

// Rebuilds the lists from nothing, so an object that has left the view is no longer drawn. The
// pointers are borrowed from the nodes.
void HVMapScene::updateVisibility(HVFrustumGL& frustum) {
    forgetVisible();
    frustum.appendVisibleQuadTreeNodes(quadTreeNode_.get(), visibleNodes_);
    for (HVQuadTreeNode* node : visibleNodes_)
        for (const auto& object : node->objects()) {
            // The draw methods cast the entries of a list without a check, so an object must land
            // in the list of its own kind.
            switch (object->sceneKind()) {
            case HVSceneKind::Tile:
                tilesGLOnScreen_.push_back(object.get());
                break;
            case HVSceneKind::Booth:
                boothsGLOnScreen_.push_back(object.get());
                break;
            case HVSceneKind::BoothsGroup:
                boothsGroupsGLOnScreen_.push_back(object.get());
                break;
            case HVSceneKind::POI:
                poisGLOnScreen_.push_back(object.get());
                break;
            case HVSceneKind::Pin:
                pinsGLOnScreen_.push_back(object.get());
                break;
            case HVSceneKind::Other:
                break;
            }
        }
}

// The exchange empties the queue before the first pin is added, so the loop walks a list of its
// own and a second call does not add the same pins again.
void HVMapScene::addPendingPins() {
    // Pins added while the scene was being built come after the given ones.
    for (auto& pin : std::exchange(pendingPins_, {}))
        addPinInternal(std::move(pin));
}

// Gives an empty list when the map, its module or the colour data is missing; addBooths then
// leaves the default colours alone.
std::vector<std::uint32_t> HVMapScene::palette() const {
    const std::shared_ptr<HVMap>& map = view_.map();
    std::vector<std::uint32_t> colours;
    auto module = map ? map->mapModule() : nullptr;
    const fnd::Value packed = module ? module->colors() : fnd::Value();
    if (!packed.isData())
        return colours;
    const fnd::Bytes& bytes = packed.asData();
    // Four bytes make a colour, the lowest byte first: 11 22 33 44 in hexadecimal gives
    // 0x44332211. One to three bytes left at the end are ignored.
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
        colours.push_back(std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
                          std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24);
    return colours;
}

// Has two outcomes: a map with stored booths gets sprites, gathered into groups for drawing, while
// one without gets the list of exhibitor locations that carry its id. Nothing changes if there is
// no map or no GL context.
void HVMapScene::addBooths() {
    const std::shared_ptr<HVMap>& map = view_.map();
    if (!map || !view_.makeCurrent())
        return;
    const std::vector<std::uint32_t> colours = palette();
    // An index past the palette keeps the colour there was.
    auto paint = [&](std::uint32_t index, std::uint32_t& colour) {
        if (index < colours.size())
            colour = colours[index];
    };
    auto layer = map->booths();
    if (!colours.empty() && layer) {
        paint(layer->iColorH(), colorHighlighted_);
        paint(layer->iColorV(), colorVisit_);
    }
    std::vector<std::shared_ptr<HVMapBooth>> booths;
    if (layer && map->context()) {
        store::FetchRequest request{std::string(HVMapBooth::entityName())};
        request.predicate = store::Predicate::format("booths == %@", layer);
        for (const auto& object : map->context()->fetch(request))
            if (auto booth = std::dynamic_pointer_cast<HVMapBooth>(object))
                booths.push_back(std::move(booth));
    }
    if (booths.empty()) {
        std::vector<std::shared_ptr<HVExhibitorLocation>> locations;
        if (map->context()) {
            store::FetchRequest request{std::string(HVExhibitorLocation::entityName())};
            request.predicate =
                store::Predicate::format("mapId == %@", fnd::Value(std::int64_t(map->idValue())));
            for (const auto& object : map->context()->fetch(request))
                if (auto location = std::dynamic_pointer_cast<HVExhibitorLocation>(object))
                    locations.push_back(std::move(location));
        }
        // An empty list is stored too, which differs from the unset state that resetBooths leaves.
        exhibitorsLocations_ = std::move(locations);
        return;
    }

    const std::uint32_t iconVBO = makeBoothsIconVBO();
    boothsGLOnScreen_.clear();
    const std::weak_ptr<HVMapGLView> weak = std::static_pointer_cast<HVMapGLView>(view_.weak_from_this().lock());
    std::vector<std::shared_ptr<HVMapBoothGL>> set;
    set.reserve(booths.size());
    for (const auto& booth : booths) {
        auto boothGL = std::make_shared<HVMapBoothGL>();
        if (!colours.empty()) {
            // Starts from the sprite's present colours, because paint leaves its argument
            // untouched for an index outside the palette.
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
        // Only the texture object is attached here. Its pixels are asked for in drawBooths once
        // the booth is in view, so a large plan does not load all its logos at the start.
        if (!icon.empty()) {
            boothGL->setIconVBO(iconVBO);
            auto texture =
                view_.textureManager() ? view_.textureManager()->textuteWithURL(icon) : HVTextureGL::withURL(icon);
            texture->setMipmapped(true);
            boothGL->setIconTexture(std::move(texture));
        }
        set.push_back(std::move(boothGL));
    }
    boothsGroupsGL_.clear();
    // Grouping counts the vertices in each node, so it has to wait until the booths have been
    // placed in the tree.
    const std::uint64_t groups = quadTreeNode_ ? createBoothsGroupInQuadTreeNode(*quadTreeNode_) : 0;
    boothsGroupsGLOnScreen_.clear();
    boothsGroupsGLOnScreen_.reserve(groups);
    // Lets the sprites of an earlier call go; the on-screen lists were emptied above so that they
    // do not point at them.
    boothsGL_ = std::move(set);
}

void HVMapScene::makeBoothsGroup(HVQuadTreeNode& node, std::vector<std::shared_ptr<HVMapBoothGL>> booths) {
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
    // The group is put in this very node, so that updateVisibility finds it exactly when the node
    // is visible.
    auto objects = node.objects();
    objects.push_back(group);
    node.setObjects(std::move(objects));
    boothsGroupsGL_.push_back(std::move(group));
}

// Splits the booths under the node into groups of limited size and returns how many were made. A
// subtree below the limit becomes one group at its top; a larger one is divided between this node
// and its children by recursion.
std::uint64_t HVMapScene::createBoothsGroupInQuadTreeNode(HVQuadTreeNode& node) {
    BoothsUnder under;
    for (HVQuadTreeNode* n : node.allNodes())
        collectBooths(*n, under);
    // No vertices means nothing to draw, and this also ends the recursion in empty branches.
    if (under.vertices == 0)
        return 0;
    // A node without children cannot pass its booths on, so its single group may exceed the limit.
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
        // With a limit of 1000, say, booths of 400, 500 and 300 vertices make two groups: the
        // third would bring 900 to 1200, so the first group closes at 900. A booth that is over
        // the limit by itself gets its own group, as an empty chunk is not closed.
        if (!chunk.empty() && chunkVertices + vertices >= kBoothsGroupVertices) {
            makeBoothsGroup(node, std::exchange(chunk, {}));
            chunkVertices = 0;
            ++made;
        }
        chunk.push_back(std::move(booth));
        chunkVertices += vertices;
    }
    // The last chunk has not reached the limit test again and would be lost without this.
    if (!chunk.empty()) {
        makeBoothsGroup(node, std::move(chunk));
        ++made;
    }
    for (const auto& child : node.children())
        made += createBoothsGroupInQuadTreeNode(*child);
    return made;
}

void HVMapScene::resetBooths() {
    boothsGL_.clear();
    boothsGroupsGL_.clear();
    exhibitorsLocations_.reset();
    if (boothsIconVBO_ && view_.makeCurrent())
        gl::functions().DeleteBuffers(1, &boothsIconVBO_);
    // Zero marks the buffer as not made, so makeBoothsIconVBO creates a new one for the next map.
    boothsIconVBO_ = 0;
}

void HVMapScene::addPins(const std::vector<std::shared_ptr<HVMapPin>>& pins) {
    pinsGL_.clear();
    pinsGL_.reserve(pins.size());
    // Emptied along with the owning list, since its pointers may refer to the pins being replaced.
    pinsGLOnScreen_.clear();
    for (const auto& pin : pins)
        addPinInternal(pin);
}

void HVMapScene::addPin(std::shared_ptr<HVMapPin> pin) {
    if (!pin)
        return;
    // Before the scene is built the pin merely waits; addPendingPins makes its sprite later.
    if (!built_) {
        pendingPins_.push_back(std::move(pin));
        return;
    }
    addPinInternal(std::move(pin));
}

std::shared_ptr<HVMapPinGL> HVMapScene::addPinInternal(std::shared_ptr<HVMapPin> pin) {
    // A pin is made of textures: without a context there is nothing to show it with.
    if (!view_.makeCurrent())
        return nullptr;
    auto bundleTexture = [this](const char* name) {
        return view_.textureManager() ? view_.textureManager()->textuteWithPath(name) : HVTextureGL::withPath(name);
    };
    // The two textures are made with the first pin and shared by the later ones.
    if (!pinTexture1_)
        pinTexture1_ = bundleTexture("mapPointer");
    if (!pinTexture2_)
        pinTexture2_ = bundleTexture("mapPointer2");
    // The pin stands at the height of the booth walls, as do the points of interest.
    auto pinGL = std::make_shared<HVMapPinGL>(std::move(pin), view_.wallHeight(), font());
    pinGL->image1()->setTexture(pinTexture1_);
    pinGL->image2()->setTexture(pinTexture2_);
    pinsGL_.push_back(pinGL);
    if (quadTreeNode_)
        quadTreeNode_->addObjectGL(pinGL);
    view_.redraw();
    return pinGL;
}

void HVMapScene::removePin(const std::shared_ptr<HVMapPin>& pin) {
    view_.makeCurrent();
    // A pin may still be waiting in the queue, in which case there is no sprite to find below.
    std::erase(pendingPins_, pin);
    auto it = std::find_if(pinsGL_.begin(), pinsGL_.end(), [&](const auto& p) { return p->pin() == pin; });
    if (it == pinsGL_.end())
        return;
    view_.redraw();
    // The tree and the on-screen list are given the raw pointer, so pinsGL_ gives up the sprite
    // last, after both have dropped it.
    if (quadTreeNode_)
        quadTreeNode_->removeObjectGL(it->get());
    std::erase(pinsGLOnScreen_, it->get());
    pinsGL_.erase(it);
}

void HVMapScene::drawPins() {
    for (HVObjectGL* pin : pinsGLOnScreen_)
        static_cast<HVMapPinGL*>(pin)->draw();
}

void HVMapScene::drawPOIs() {
    for (HVObjectGL* poi : poisGLOnScreen_)
        static_cast<HVMapPOIGL*>(poi)->draw();
}

// Collects the distinct types and the images they need, then asks the loader for them. The menu
// and the sprites follow in addPOISMenu, once the last address has been answered.
void HVMapScene::addPOIS() {
    const std::shared_ptr<HVMap>& map = view_.map();
    poisTypes_.clear();
    poisImages_.clear();
    poisImagesSelected_.clear();
    poisImagesToLoad_.clear();
    if (!map)
        return;
    // Types are kept in the order in which they first appear. Their position is the index that
    // setPOITypeHidden takes and the order of the menu items.
    for (const auto& poi : map->pois())
        if (auto type = poi->type();
            type && std::find(poisTypes_.begin(), poisTypes_.end(), type) == poisTypes_.end())
            poisTypes_.push_back(std::move(type));
    if (map->pois().empty())
        return; // no layer and no menu
    // Each distinct address is awaited once; an empty one has nothing to wait for.
    std::vector<std::string> addresses;
    for (const auto& type : poisTypes_)
        for (std::string url : {type->image(), type->imageSelected()})
            if (!url.empty() && poisImagesToLoad_.insert(url).second)
                addresses.push_back(std::move(url));
    // With nothing to wait for no answer would ever come, so the menu is built straight away,
    // without images if there is no loader.
    if (addresses.empty() || !view_.fileLoader()) {
        poisImagesToLoad_.clear();
        addPOISMenu();
        return;
    }
    // One relay serves all the showings, so cancelling by its pointer reaches the loads of each of
    // them.
    if (!poiImagesRelay_)
        poiImagesRelay_ = std::make_shared<HVMapScenePOIImagesRelay>(
            std::static_pointer_cast<HVMapGLView>(view_.weak_from_this().lock()));
    // The loop below walks the local list, because an answer given inside loadFileAtURL erases
    // from poisImagesToLoad_.
    auto request = std::make_shared<HVMapPOIImagesRequest>(HVMapPOIImagesRequest{display_});
    // Shipped copies answer inside the loader's calls: every address is counted before the first asks.
    for (const std::string& url : addresses)
        view_.fileLoader()->loadFileAtURL(url, poiImagesRelay_, request);
}

void HVMapScene::poiImageAnswered(const std::string& url, std::uint64_t display, const std::string* file) {
    if (display != display_ || !poisImagesToLoad_.count(url))
        return; // asked for by a map shown before, or already answered
    gfx::ImagePtr image;
    // A failed load or an undecodable file leaves the image null; the address is then just crossed
    // off.
    if (file && !file->empty())
        image = gfx::Image::decode(reinterpret_cast<const std::uint8_t*>(file->data()), file->size());
    // Several types may share an address, and one type may use it for both states, so the search
    // does not stop at the first match.
    if (image)
        for (const auto& type : poisTypes_) {
            if (type->image() == url)
                poisImages_[type->idValue()] = image;
            if (type->imageSelected() == url)
                poisImagesSelected_[type->idValue()] = image;
        }
    poisImagesToLoad_.erase(url);
    // With three addresses of which one fails, the menu is built at the third answer, with the two
    // images that came.
    if (poisImagesToLoad_.empty())
        addPOISMenu();
}

// Prepares a block that makes the sprites and the menu items, and posts it to the main loop so
// that it does not run inside the loader's calls.
void HVMapScene::addPOISMenu() {
    std::weak_ptr<HVMapGLView> weak = std::static_pointer_cast<HVMapGLView>(view_.weak_from_this().lock());
    const std::uint64_t display = display_;
    auto build = [this, display] {
        const std::shared_ptr<HVMap>& map = view_.map();
        // Checked again when the block runs, since another map may have been shown after it was
        // posted.
        if (display != display_ || !map || !view_.makeCurrent())
            return;
        auto find = [](const auto& images, std::int64_t id) -> gfx::ImagePtr {
            auto it = images.find(id);
            return it == images.end() ? nullptr : it->second;
        };
        // Types with the same address share one texture through the manager; an empty address
        // bypasses it.
        auto textureFor = [this](const std::string& url, const gfx::ImagePtr& image) {
            std::shared_ptr<HVTextureGL> texture = view_.textureManager() && !url.empty()
                                                       ? view_.textureManager()->textuteWithURL(url)
                                                       : HVTextureGL::withURL(url);
            if (image)
                texture->fillWithImage(*image); // only the first fill of a shared texture uploads
            return texture;
        };
        // Cleared before poisGL_ is replaced further down, as the old sprites may go with it.
        poisGLOnScreen_.clear();
        std::vector<std::shared_ptr<HVMapPOIGL>> sprites;
        for (const auto& poi : map->pois()) {
            auto sprite = std::make_shared<HVMapPOIGL>(view_.wallHeight());
            // Points of interest start out hidden and appear when setPOITypeHidden shows their
            // type.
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
            item->setTitle(type->name());
            items.push_back(std::move(item));
        }
        if (view_.onAddPOIsMenu)
            view_.onAddPOIsMenu(items);
        view_.redraw();
    };
    // A view that is not held by a shared pointer has no weak handle to post with, so the block
    // runs at once. The block captures a bare this, which is why it is otherwise posted together
    // with that handle.
    if (weak.expired())
        build();
    else
        fnd::RunLoop::main().post(weak, build);
}

void HVMapScene::resetPOIS() {
    // The loads are stopped before the state they would fill is cleared. An answer that still came
    // would no longer find its address in the waiting set.
    if (view_.fileLoader() && poiImagesRelay_)
        view_.fileLoader()->cancelLoadingOfFileforDelegate(poiImagesRelay_.get());
    poisTypes_.clear();
    poisGL_.clear();
    poisImages_.clear();
    poisImagesSelected_.clear();
    poisImagesToLoad_.clear();
}

// An index past the known types is ignored, for instance when the menu outlives the map's types.
// Types are compared by identity, not by name.
void HVMapScene::setPOITypeHidden(std::uint64_t index, bool hidden) {
    if (index >= poisTypes_.size())
        return;
    const auto& type = poisTypes_[index];
    for (const auto& sprite : poisGL_)
        if (sprite->poi() && sprite->poi()->type() == type)
            sprite->setHidden(hidden);
    view_.redraw();
}

const std::shared_ptr<HVFontGL>& HVMapScene::font() {
    // The flag records the attempt, not its success, so a font that could not be created is not
    // tried again at each call. Without a context the attempt is put off and the result may be
    // null.
    if (!fontMade_ && view_.makeCurrent()) {
        fontMade_ = true;
        font_ = HVFontGL::create(HVMapBooth::defaultFont(), HVFontGL::mapAlphabet(), view_.contentScaleFactor());
    }
    return font_;
}

// Makes the buffer at the first request and returns 0 while there is no context.
std::uint32_t HVMapScene::makeBoothsIconVBO() {
    if (boothsIconVBO_ || !view_.makeCurrent())
        return boothsIconVBO_;
    // Four vertices of float x, float y, short s, short t: the unit square.
    struct Vertex {
        float x, y;
        std::int16_t s, t;
    };
    // A vertex takes 12 bytes with the texture coordinates at offset 8, and the corners are in
    // triangle strip order. Code that sets up this buffer's attributes depends on that layout.
    const Vertex quad[4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}};
    const gl::Functions& gl = gl::functions();
    gl.GenBuffers(1, &boothsIconVBO_);
    gl.BindBuffer(GL_ARRAY_BUFFER, boothsIconVBO_);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    // With the buffer left bound, later vertex pointers into client memory would be read as
    // offsets into it.
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    return boothsIconVBO_;
}

// Draws the groups with their labels first, then asks for missing logos, then draws the logos
// between their own begin and end calls, so the logos come after the groups they lie on.
void HVMapScene::drawBooths() {
    const HVMapCamera& camera = view_.camera();
    const bool rotated = camera.isRotated();
    // Zoomed in past the scale the plan opens at, the labels grow beyond the atlas's pixels: from the larger
    // one they stay sharp.
    std::uint32_t labels = 0;
    // With an opening scale of 0.5 the larger atlas takes over above 0.6, in the flat view only.
    // The test for a positive opening keeps an unset scale of 0 from counting as zoomed in. A
    // label name of 0 is passed when the larger atlas is not wanted.
    const double opening = camera.framesContent() ? camera.fillScale() : camera.minimumScale();
    if (!camera.mode3D() && opening > 0 && camera.eye()->scale() > kMagnifiedLabelsFrom * opening && font_)
        labels = font_->magnifiedName();
    for (HVObjectGL* group : boothsGroupsGLOnScreen_)
        static_cast<HVMapBoothsGroupGL*>(group)->draw3D(camera.mode3D(), rotated, labels);
    // Logos load as their booths come into view; the groups draw those that have pixels.
    if (view_.textureManager())
        for (HVObjectGL* object : boothsGLOnScreen_) {
            const std::shared_ptr<HVTextureGL>& icon = static_cast<HVMapBoothGL*>(object)->iconTexture();
            // A texture without a name has no GL object yet, so it is asked for again at each
            // drawing until it has one.
            if (icon && !icon->name())
                view_.textureManager()->loadTexture(icon);
        }
    HVMapBoothGL::beginDrawIcons();
    for (HVObjectGL* group : boothsGroupsGLOnScreen_)
        static_cast<HVMapBoothsGroupGL*>(group)->drawIcons(rotated);
    HVMapBoothGL::endDrawIcons();
}

// Relies on boothsGLOnScreen_ being up to date, so it belongs after updateVisibility. Textures are
// compared by pointer, which works because booths with the same logo share one texture object.
void HVMapScene::flushOffscreenBoothIcons() {
    // Booths share their exhibitors' logos: one still on the screen keeps its logo for every booth.
    std::unordered_set<const HVTextureGL*> shown;
    for (HVObjectGL* object : boothsGLOnScreen_)
        if (const auto& icon = static_cast<HVMapBoothGL*>(object)->iconTexture())
            shown.insert(icon.get());
    for (const auto& booth : boothsGL_)
        if (booth->iconTexture() && !shown.count(booth->iconTexture().get()))
            booth->iconTexture()->flush();
}

// Without a context the previous images stay as they are.
void HVMapScene::makeFlagImages() {
    if (!view_.makeCurrent())
        return;
    auto image = [](const char* name) {
        auto flag = std::make_shared<HVImageGL>();
        flag->setTexture(HVTextureGL::withPath(name));
        return flag;
    };
    startFlagImage_ = image("greenFlag");
    destFlagImage_ = image("redFlag");
    prevFlagImage_ = image("prevFlag");
    nextFlagImage_ = image("nextFlag");
}

void HVMapScene::addPath() {
    const std::shared_ptr<HVMap>& map = view_.map();
    if (map && view_.makeCurrent())
        pathGL_ = std::make_shared<HVMapPathGL>(*map);
}

void HVMapScene::drawPath() {
    if (!pathGL_)
        return;
    // Handed over at each drawing, because the scale changes with the zoom while the path object
    // stays the same.
    pathGL_->setScale(view_.camera().eye()->scale());
    // The half width is limited to the aisle only when the camera frames the content; infinity
    // means no limit.
    pathGL_->setMaxHalfWidth(view_.camera().framesContent() ? HVMapPathGL::kAisleHalfWidth
                                            : std::numeric_limits<double>::infinity());
    HVMapPathGL::classBeginDraw();
    pathGL_->draw();
    HVMapPathGL::classEndDraw();
}

void HVMapScene::drawWaypointIndicators() {
    // Either end may be unset, and a flag whose image was not made is skipped.
    for (const auto* flag : {&startWaypointIndicatorGL_, &destWaypointIndicatorGL_})
        if (*flag && (*flag)->image())
            (*flag)->draw();
}

std::shared_ptr<HVMapWaypointIndicatorGL>
HVMapScene::makeFlag(const std::shared_ptr<HVMapWaypointProtocol>& waypoint,
                      const std::shared_ptr<HVImageGL>& image, std::function<void()> onTouch) {
    view_.redraw(); // the flag it replaces goes in any case
    // Null stands for no flag, so clearing an end of the route goes through the same call as
    // setting it.
    if (!waypoint)
        return nullptr;
    auto flag = std::make_shared<HVMapWaypointIndicatorGL>(view_.wallHeight());
    flag->setWaypoint(waypoint);
    flag->setImage(image);
    flag->onTouchBlock = std::move(onTouch);
    return flag;
}
