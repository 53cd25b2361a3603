// One booth of the plan as geometry: a top at wall height, a bottom ring on the floor, walls between them,
// an outline, a fitted label (normal and turned by a half-turn) and an icon. Its vertices live in the
// buffers of its booth group; it keeps their names and its offsets to recolour itself in place.
#pragma once

#include "Modules/Map/HVObjectGL.h"
#include "Platform/Store/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HVExhibitor;
class HVFontGL;
class HVMapBooth;
class HVMapGLView;
class HVMapWaypointProtocol;
class HVTextureGL;
struct HVTextVertex;

// 20 bytes: position in map units, fill colour bytes red, green, blue, alpha, border colour bytes.
struct HVBoothVertex {
    float x, y, z;
    std::uint8_t fill[4];
    std::uint8_t border[4];
};
static_assert(sizeof(HVBoothVertex) == 20);

// A drawable that stands for a waypoint of the map (a booth or a point of interest), selectable.
class HVMapWaypointGLProtocol {
public:
    virtual ~HVMapWaypointGLProtocol() = default;
    virtual const std::shared_ptr<HVMapWaypointProtocol>& waypoint() const = 0;
    virtual void setWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint) = 0;
    virtual bool selected() const = 0;
    virtual void setSelected(bool selected) = 0;
};

class HVMapBoothGL : public HVObjectGL, public HVMapWaypointGLProtocol {
public:
    HVMapBoothGL();
    ~HVMapBoothGL() override;

    // Binds the booth: its counts, and its exhibitors' "visit" watched. Another waypoint or none stops
    // watching; only a booth changes what is drawn. The exhibitors are read here once for the whole
    // build of the scene (watching, the logo, the first colours): each read walks the store.
    const std::shared_ptr<HVMapWaypointProtocol>& waypoint() const override { return waypoint_; }
    void setWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint) override;
    const std::shared_ptr<HVMapBooth>& booth() const { return booth_; }
    // The exhibitors read when the booth was bound.
    const std::vector<std::shared_ptr<HVExhibitor>>& exhibitors() const { return exhibitors_; }
    // The logo of the first of those exhibitors that has one; "" when none has.
    std::string iconPath() const;
    void setMapGLView(std::weak_ptr<HVMapGLView> view) { mapGLView_ = std::move(view); }

    bool selected() const override { return selected_; }
    // A change recolours the booth in its group's buffer.
    void setSelected(bool selected) override;
    // The fill of its state: selected, else in the visit plan, else highlighted, else its own fill.
    std::uint32_t stateColor() const;
    // Whether every fill the booth can take (its own, selected, in the visit plan, highlighted) is opaque.
    bool opaqueInEveryState() const;
    // Rewrites the booth's vertices in its group's buffer with the current colours.
    void updateColor();

    std::uint32_t colorFill() const { return colorFill_; }
    void setColorFill(std::uint32_t argb) { colorFill_ = argb; }
    std::uint32_t colorSelected() const { return colorSelected_; }
    void setColorSelected(std::uint32_t argb) { colorSelected_ = argb; }
    std::uint32_t colorBorder() const { return colorBorder_; }
    void setColorBorder(std::uint32_t argb) { colorBorder_ = argb; }
    std::uint32_t colorText() const { return colorText_; }
    void setColorText(std::uint32_t argb) { colorText_ = argb; }

    std::uint64_t verticesCount() const { return verticesCount_; }
    std::uint64_t indicesTopCount() const { return indicesTopCount_; }
    std::uint64_t indicesBorderCount() const { return indicesBorderCount_; }
    std::uint64_t indicesWallsCount() const { return indicesWallsCount_; }
    std::uint64_t textVerticesCount() const { return textVerticesCount_; }

    // Writing into the group's arrays, at running offsets (vertex offsets, index offsets); each returns
    // what it wrote and records the byte offset in the group's buffer. The walls of every booth are wound
    // the same way whichever way its outline turns, so that the walls facing away can be culled.
    std::uint64_t fillVerticesBuffer(HVBoothVertex* buffer, std::uint64_t offset);
    std::uint64_t fillIndicesTopBuffer(std::uint16_t* buffer, std::uint64_t offset, std::uint64_t offsetPts);
    std::uint64_t fillIndicesBorderBuffer(std::uint16_t* buffer, std::uint64_t offset,
                                          std::uint64_t offsetPts);
    std::uint64_t fillIndicesWallsBuffer(std::uint16_t* buffer, std::uint64_t offset,
                                         std::uint64_t offsetPts);
    // The label fitted into the inner box beside or under the icon, normal and turned; also places the icon.
    std::uint64_t fillTextVerticesBuffer(HVTextVertex* buffer, HVTextVertex* rotatedBuffer,
                                         std::uint64_t offset, const std::shared_ptr<HVFontGL>& font);

    // The group's buffer names, given when the group is built.
    struct Buffers {
        std::uint32_t VBO = 0, indicesTopBO = 0, indicesWallsBO = 0, indicesBorderBO = 0;
        std::uint32_t VBOText = 0, VBOTextRotated = 0, IBOText = 0;
    };
    const Buffers& buffers() const { return buffers_; }
    void setBuffers(const Buffers& buffers) { buffers_ = buffers; }
    std::uint64_t VBOOffset() const { return VBOOffset_; }
    std::uint64_t indicesTopOffset() const { return indicesTopOffset_; }
    std::uint64_t indicesBorderOffset() const { return indicesBorderOffset_; }
    std::uint64_t indicesWallsOffset() const { return indicesWallsOffset_; }
    std::uint64_t IBOTextOffset() const { return IBOTextOffset_; }
    std::uint64_t IBOTextCount() const { return IBOTextCount_; }

    // The icon: the texture of the exhibitors' logo and the view's shared unit quad, both set before the
    // booth joins its group, which draws the icon (whatever `hidden` says) once the logo has pixels.
    const std::shared_ptr<HVTextureGL>& iconTexture() const { return iconTexture_; }
    void setIconTexture(std::shared_ptr<HVTextureGL> texture) { iconTexture_ = std::move(texture); }
    std::uint32_t iconVBO() const { return iconVBO_; }
    void setIconVBO(std::uint32_t vbo);
    // Places the icon in the inner box (at the left of a wide one, at the top of a tall one) and returns
    // the room left for the label: its corner at wall height, width and height. Without a label the
    // icon is placed all the same.
    struct LabelBox {
        _HVVector3 origin;
        double width = 0, height = 0;
    };
    LabelBox placeIcon();
    const _HVMatrix4& matrixIcon() const { return matrixIcon_; }
    const _HVMatrix4& matrixIconRotated() const { return matrixIconRotated_; }

    // The state the groups draw icons in (HVMapBoothsGroupGL::drawIcons): blended, textured, white.
    static void beginDrawIcons();
    static void endDrawIcons();

    // The top in plain white, for the obstacle grid of the route search.
    static void beginDrawForPathFinding();
    static void endDrawForPathFinding();
    void drawForPathFinding();

    gfx::Rect bbox() const override;
    bool containsPoint(gfx::Point point) const;

private:
    std::uint64_t writeVertices(HVBoothVertex* buffer, std::uint64_t offset, std::uint32_t fill) const;
    std::uint32_t stateColorOf(const std::vector<std::shared_ptr<HVExhibitor>>& exhibitors) const;
    double wallHeight() const;

    std::shared_ptr<HVMapWaypointProtocol> waypoint_;
    std::shared_ptr<HVMapBooth> booth_;
    std::weak_ptr<HVMapGLView> mapGLView_;
    std::vector<std::shared_ptr<HVExhibitor>> exhibitors_;
    std::vector<store::Observation> observations_;
    std::vector<gfx::Point> points_;
    // The booth's bounding box, read with its outline: the scene asks for it several times a booth.
    gfx::Rect box_;
    std::vector<std::uint16_t> indices_;
    // The outline turns the other way (negative area): its walls are written bottom corner first.
    bool outlineReversed_ = false;
    bool selected_ = false;
    std::uint32_t colorFill_ = 0xFF7F7F7F, colorSelected_ = 0xFFFF0000, colorBorder_ = 0xFFFFFFFF,
                  colorText_ = 0xFFFFFFFF;
    std::uint64_t verticesCount_ = 0, indicesTopCount_ = 0, indicesBorderCount_ = 0, indicesWallsCount_ = 0,
                  textVerticesCount_ = 0;
    Buffers buffers_;
    std::uint64_t VBOOffset_ = 0, indicesTopOffset_ = 0, indicesBorderOffset_ = 0, indicesWallsOffset_ = 0;
    std::uint64_t IBOTextOffset_ = 0, IBOTextCount_ = 0;
    std::shared_ptr<HVTextureGL> iconTexture_;
    std::uint32_t iconVBO_ = 0;
    _HVMatrix4 matrixIcon_, matrixIconRotated_;
};
