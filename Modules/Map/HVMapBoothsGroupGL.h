// The booths of a part of the map in shared buffers: one vertex buffer, index buffers of tops, walls and
// outlines, and the labels' triangles, drawn in at most four calls; the icons in buffers of their own,
// one call for each logo.
#pragma once

#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVObjectGL.h"
#include "Modules/Map/HVTextGL.h"

#include <cstdint>
#include <memory>
#include <vector>

class HVFontGL;
class HVTextureGL;

// 16 bytes: an icon's corner in map units and its unit texture coordinates, which the texture matrix
// narrows to the part of the texture the logo fills.
struct HVIconVertex {
    float x, y, z;
    std::int16_t s, t;
};
static_assert(sizeof(HVIconVertex) == 16);

class HVMapBoothsGroupGL : public HVObjectGL {
public:
    HVMapBoothsGroupGL();
    ~HVMapBoothsGroupGL() override;

    // The labels' font; set before the booths.
    const std::shared_ptr<HVFontGL>& fontGL() const { return fontGL_; }
    void setFontGL(std::shared_ptr<HVFontGL> font) { fontGL_ = std::move(font); }
    // Builds the buffers from the booths, in their order, and gives each booth their names. Over 65536
    // vertices it logs and builds nothing.
    void setBoothsGL(const std::vector<std::shared_ptr<HVMapBoothGL>>& booths);

    // Binds the buffers and points the client arrays at the 20-byte vertices: position, the colour at
    // `colorOffset`, and atlas coordinates at 16 for labels. Set at each draw: Mesa's ES1 vertex array
    // objects do not keep client arrays (a bound one draws the layout recorded last).
    static void bindLayout(std::uint32_t vbo, std::uint32_t ibo, std::uintptr_t colorOffset, bool texture);
    static void unbindLayout();

    // The icons that share one logo: `count` indices from `first` in the icons' index buffer.
    struct IconRun {
        std::shared_ptr<HVTextureGL> texture;
        std::uint32_t first = 0, count = 0;
    };
    // What the buffers are filled from: the booths' vertices and indices at running offsets, the walls'
    // strips joined by repeated indices, the labels normal and turned with two triangles a glyph, and the
    // icons' squares (normal and turned)
    // in runs of one logo, the logos in the order the booths first show them. Empty past the vertex limit
    // (logged).
    struct Geometry {
        std::vector<HVBoothVertex> vertices;
        std::vector<std::uint16_t> tops, walls, borders;
        std::vector<HVTextVertex> labels, turnedLabels;
        std::vector<std::uint16_t> labelIndices;
        std::vector<HVIconVertex> icons, turnedIcons;
        std::vector<std::uint16_t> iconIndices;
        std::vector<IconRun> iconRuns;
    };
    static Geometry geometry(const std::vector<std::shared_ptr<HVMapBoothGL>>& booths,
                             const std::shared_ptr<HVFontGL>& font);
    void deleteBuffers();

    void beginDraw() override;
    void endDraw() override;
    // Tops, in 3D the walls, the outlines, then the labels (turned ones when `rotated`), from `labels` when
    // it names a texture of the font's layout (its magnified atlas), else from the font's own.
    void draw3D(bool mode3D, bool rotated, std::uint32_t labels = 0);
    void draw() override { draw3D(false, false); }
    // The icons whose logo has pixels (turned ones when `rotated`), a call for each logo, between
    // HVMapBoothGL::beginDrawIcons and endDrawIcons.
    void drawIcons(bool rotated) const;

    std::uint32_t VBO() const { return VBO_; }
    std::uint32_t IBO() const { return IBO_; }
    std::uint32_t IBOWalls() const { return IBOWalls_; }
    std::uint32_t IBOBorder() const { return IBOBorder_; }
    std::uint64_t IBOTopCount() const { return IBOTopCount_; }
    std::uint64_t IBOWallsCount() const { return IBOWallsCount_; }
    std::uint64_t IBOBorderCount() const { return IBOBorderCount_; }
    std::uint32_t VBOTexts() const { return VBOTexts_; }
    std::uint32_t VBOTextsRotated() const { return VBOTextsRotated_; }
    std::uint32_t IBOTexts() const { return IBOTexts_; }
    std::uint32_t IBOTextsCount() const { return IBOTextsCount_; }
    std::uint32_t VBOIcons() const { return VBOIcons_; }
    std::uint32_t VBOIconsRotated() const { return VBOIconsRotated_; }
    std::uint32_t IBOIcons() const { return IBOIcons_; }
    const std::vector<IconRun>& iconRuns() const { return iconRuns_; }

    // Builds and draws nothing past this many vertices: the indices are 16-bit.
    static constexpr std::uint64_t kMaximumVertices = 65536;

private:
    std::shared_ptr<HVFontGL> fontGL_;
    std::uint32_t VBO_ = 0, IBO_ = 0, IBOWalls_ = 0, IBOBorder_ = 0;
    std::uint64_t IBOTopCount_ = 0, IBOWallsCount_ = 0, IBOBorderCount_ = 0;
    std::uint32_t VBOTexts_ = 0, VBOTextsRotated_ = 0, IBOTexts_ = 0, IBOTextsCount_ = 0;
    std::uint32_t VBOIcons_ = 0, VBOIconsRotated_ = 0, IBOIcons_ = 0;
    std::vector<IconRun> iconRuns_;
    // Every booth opaque whatever its state: tops and walls need no blending (the same pixels, and
    // llvmpipe then writes them without reading what lies below).
    bool opaqueTops_ = false;
};
