// A textured rectangle in screen points, stretched as a nine-slice image around fixed cap insets: the corners
// keep their size while the middle stretches. Drawn with its top-left corner at the current modelview origin.
#pragma once

#include "Modules/Map/HVObjectGL.h"

#include <cstdint>
#include <memory>

class HVTextureGL;

// Insets in image points: the parts of the image that keep their size when it is stretched.
struct HVEdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const HVEdgeInsets&) const = default;
};

// 16 bytes: position in points (y downwards), texture coordinates.
struct HVImageVertex {
    float x, y, u, v;
};
static_assert(sizeof(HVImageVertex) == 16);

class HVImageGL : public HVObjectGL {
public:
    HVImageGL() = default;
    // Deletes its buffers (a context of the share group must be current when it has any).
    ~HVImageGL() override;

    const std::shared_ptr<HVTextureGL>& texture() const { return texture_; }
    // A zero width or height of `size` is taken from the texture's image size.
    void setTexture(std::shared_ptr<HVTextureGL> texture);
    gfx::Size size() const { return size_; }
    void setSize(gfx::Size size);
    const HVEdgeInsets& capInsets() const { return capInsets_; }
    void setCapInsets(const HVEdgeInsets& insets);

    // The vertices and strip indices of the nine-slice geometry for the texture (empty without one); widens
    // `size` when the insets need more room.
    struct Geometry {
        std::vector<HVImageVertex> vertices;
        std::vector<std::uint16_t> indices;
    };
    Geometry geometry();
    void createGLBuffers();
    void deleteGLBuffers();

    // The GL state every image draw shares.
    static void classBeginDraw();
    static void classEndDraw();
    // Builds the buffers first when a change dropped them; nothing while the texture has no pixels.
    void draw() override;

    std::uint32_t VBO() const { return VBO_; }
    std::uint32_t IBO() const { return IBO_; }
    std::int32_t IBOcount() const { return IBOcount_; }

private:
    std::shared_ptr<HVTextureGL> texture_;
    gfx::Size size_;
    HVEdgeInsets capInsets_;
    std::uint32_t VBO_ = 0, IBO_ = 0;
    std::int32_t IBOcount_ = 0;
};
