// What the map view shows over the plan: the quad tree and what the last frame found in it, the booths and
// their groups, the pins, the points of interest and the menu of their types, the route ribbon and the flags
// at its ends, and the steps that draw them. The view owns it and it works for the view: it reads the view's
// map, context, texture manager and scale, and asks it for frames.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class HVExhibitorLocation;
class HVFileLoaderDelegate;
class HVFontGL;
class HVImageGL;
class HVMapBoothGL;
class HVMapBoothsGroupGL;
class HVMapGLView;
class HVMapPOIGL;
class HVMapPOIType;
class HVMapPathGL;
class HVMapPin;
class HVMapPinGL;
class HVMapWaypointIndicatorGL;
class HVMapWaypointProtocol;
class HVObjectGL;
class HVQuadTreeNode;
class HVTextureGL;
class HVFrustumGL;

namespace gfx {
class Image;
} // namespace gfx

class HVMapScene {
public:
    explicit HVMapScene(HVMapGLView& view);
    ~HVMapScene();
    HVMapScene(const HVMapScene&) = delete;
    HVMapScene& operator=(const HVMapScene&) = delete;

    // A new showing of a map: nothing is built yet, pins wait, and work queued for an earlier showing is
    // dropped. Answers the showing's number.
    std::uint64_t beginShowing();
    std::uint64_t showing() const { return display_; }
    // Whether the scene of the shown map has been built; pins added from then on join it at once.
    bool built() const { return built_; }
    void setBuilt() { built_ = true; }
    // The booths, pins, points of interest and the route ribbon of the last showing dropped.
    void reset();
    // Drops the drawables, textures and flags; the context is current.
    void release();
    // The type images still asked for stop loading (the view is going).
    void cancelImageLoads();

    // The quad tree's root for a plan: 256 x 2^n on each axis, the smallest not below the extent, deep enough
    // for 256-unit leaves on the longer axis; without a size, the extent itself at depth 3.
    struct QuadTreeRoot {
        gfx::Rect rect;
        std::uint64_t depth = 0;
    };
    static QuadTreeRoot quadTreeRootFor(double maxWidth, double maxHeight, bool hasSize);
    // The quad tree and the visibility pass: what the frustum sees, by kind.
    HVQuadTreeNode* quadTreeNode() const { return quadTreeNode_.get(); }
    void setQuadTreeNode(std::unique_ptr<HVQuadTreeNode> root);
    void updateVisibility(HVFrustumGL& frustum);
    const std::vector<HVObjectGL*>& tilesGLOnScreen() const { return tilesGLOnScreen_; }
    const std::vector<HVObjectGL*>& boothsGLOnScreen() const { return boothsGLOnScreen_; }
    const std::vector<HVObjectGL*>& boothsGroupsGLOnScreen() const { return boothsGroupsGLOnScreen_; }
    const std::vector<HVObjectGL*>& poisGLOnScreen() const { return poisGLOnScreen_; }
    const std::vector<HVObjectGL*>& pinsGLOnScreen() const { return pinsGLOnScreen_; }

    // The label font: the booths' font with the map's alphabet, at the view's scale, made at first use.
    const std::shared_ptr<HVFontGL>& font();
    // The booths of the map's layer in their palette colours with their icons, packed into groups; for a map
    // without booths, its exhibitor locations instead.
    void addBooths();
    const std::vector<std::shared_ptr<HVMapBoothGL>>& boothsGL() const { return boothsGL_; }
    void setBoothsGL(std::vector<std::shared_ptr<HVMapBoothGL>> booths) { boothsGL_ = std::move(booths); }
    const std::vector<std::shared_ptr<HVMapBoothsGroupGL>>& boothsGroupsGL() const { return boothsGroupsGL_; }
    void setBoothsGroupsGL(std::vector<std::shared_ptr<HVMapBoothsGroupGL>> groups) {
        boothsGroupsGL_ = std::move(groups);
    }
    // The unit quad that every booth icon is drawn with, made once.
    std::uint32_t makeBoothsIconVBO();
    std::uint32_t boothsIconVBO() const { return boothsIconVBO_; }
    // Groups under the node: one for the node's subtree below the vertex limit of a group (or at a leaf),
    // else the node's own booths in groups of their own and the work passed to its children. Answers how
    // many groups it made.
    std::uint64_t createBoothsGroupInQuadTreeNode(HVQuadTreeNode& node);
    static constexpr std::uint64_t kBoothsGroupVertices = 16384;
    // Kept for a map without booths (nothing draws them); none for a map with booths.
    const std::optional<std::vector<std::shared_ptr<HVExhibitorLocation>>>& exhibitorsLocations() const {
        return exhibitorsLocations_;
    }
    // Fill colours of booths with a highlighted exhibitor and with one in the visit plan (ARGB).
    std::uint32_t colorHighlighted() const { return colorHighlighted_; }
    std::uint32_t colorVisit() const { return colorVisit_; }

    // Pins: replaced all at once, or added and removed one by one. A pin added before the scene is built
    // joins it with the scene, after the pins it is built with.
    void addPins(const std::vector<std::shared_ptr<HVMapPin>>& pins);
    void addPin(std::shared_ptr<HVMapPin> pin);
    std::shared_ptr<HVMapPinGL> addPinInternal(std::shared_ptr<HVMapPin> pin);
    void addPendingPins();
    // Nothing happens for a pin that is not shown.
    void removePin(const std::shared_ptr<HVMapPin>& pin);
    const std::vector<std::shared_ptr<HVMapPinGL>>& pinsGL() const { return pinsGL_; }

    // Points of interest: the type images are asked for, and once every distinct address has answered the
    // sprites (hidden) and the types menu are built at the next turn of the main queue.
    void addPOIS();
    // Shows or hides the sprites of the type at that index of poisTypes.
    void setPOITypeHidden(std::uint64_t index, bool hidden);
    const std::vector<std::shared_ptr<HVMapPOIType>>& poisTypes() const { return poisTypes_; }
    const std::vector<std::shared_ptr<HVMapPOIGL>>& poisGL() const { return poisGL_; }
    // A type image's answer (none for a failure) for the showing that asked.
    void poiImageAnswered(const std::string& url, std::uint64_t display, const std::string* file);
    // Distinct image addresses still awaited.
    std::size_t poisImagesToLoadCount() const { return poisImagesToLoad_.size(); }

    // The route ribbon of the shown map: made with the scene, dropped with it.
    void addPath();
    const std::shared_ptr<HVMapPathGL>& pathGL() const { return pathGL_; }
    // The flags at the route's ends: a flag on the waypoint (none without one) at wall height with the
    // picture and what a tap does.
    std::shared_ptr<HVMapWaypointIndicatorGL> makeFlag(const std::shared_ptr<HVMapWaypointProtocol>& waypoint,
                                                       const std::shared_ptr<HVImageGL>& image,
                                                       std::function<void()> onTouch = {});
    std::shared_ptr<HVMapWaypointIndicatorGL>& startWaypointIndicatorGL() { return startWaypointIndicatorGL_; }
    std::shared_ptr<HVMapWaypointIndicatorGL>& destWaypointIndicatorGL() { return destWaypointIndicatorGL_; }
    const std::shared_ptr<HVImageGL>& startFlagImage() const { return startFlagImage_; }
    const std::shared_ptr<HVImageGL>& destFlagImage() const { return destFlagImage_; }
    const std::shared_ptr<HVImageGL>& prevFlagImage() const { return prevFlagImage_; }
    const std::shared_ptr<HVImageGL>& nextFlagImage() const { return nextFlagImage_; }
    void makeFlagImages();

    // The steps of a frame, with the context current; the flat ones after the sprite pass has begun.
    void drawBooths();
    void drawPath();
    void drawPOIs();
    void drawPins();
    void drawWaypointIndicators();
    // Releases the icons of booths that are not on screen.
    void flushOffscreenBoothIcons();

private:
    // Nothing on screen until the next visibility pass.
    void forgetVisible();
    // The map module's palette (ARGB words); empty without one.
    std::vector<std::uint32_t> palette() const;
    void makeBoothsGroup(HVQuadTreeNode& node, std::vector<std::shared_ptr<HVMapBoothGL>> booths);
    void resetBooths();
    void resetPOIS();
    void addPOISMenu();

    HVMapGLView& view_;
    std::unique_ptr<HVQuadTreeNode> quadTreeNode_;
    std::vector<HVQuadTreeNode*> visibleNodes_;
    std::vector<HVObjectGL*> tilesGLOnScreen_, boothsGLOnScreen_, boothsGroupsGLOnScreen_, poisGLOnScreen_,
        pinsGLOnScreen_;
    std::shared_ptr<HVFontGL> font_;
    bool fontMade_ = false;
    std::vector<std::shared_ptr<HVMapBoothGL>> boothsGL_;
    std::vector<std::shared_ptr<HVMapBoothsGroupGL>> boothsGroupsGL_;
    std::uint32_t boothsIconVBO_ = 0;
    std::uint32_t colorHighlighted_ = 0xff00ff00, colorVisit_ = 0xff00ffff;
    std::optional<std::vector<std::shared_ptr<HVExhibitorLocation>>> exhibitorsLocations_;
    std::uint64_t display_ = 0;
    bool built_ = false;
    std::vector<std::shared_ptr<HVMapPin>> pendingPins_;
    std::vector<std::shared_ptr<HVMapPinGL>> pinsGL_;
    std::shared_ptr<HVTextureGL> pinTexture1_, pinTexture2_;
    std::vector<std::shared_ptr<HVMapPOIType>> poisTypes_;
    std::vector<std::shared_ptr<HVMapPOIGL>> poisGL_;
    std::unordered_map<std::int64_t, std::shared_ptr<gfx::Image>> poisImages_, poisImagesSelected_;
    std::unordered_set<std::string> poisImagesToLoad_;
    std::shared_ptr<HVFileLoaderDelegate> poiImagesRelay_;
    std::shared_ptr<HVMapPathGL> pathGL_;
    std::shared_ptr<HVMapWaypointIndicatorGL> startWaypointIndicatorGL_, destWaypointIndicatorGL_;
    std::shared_ptr<HVImageGL> startFlagImage_, destFlagImage_, prevFlagImage_, nextFlagImage_;
};
