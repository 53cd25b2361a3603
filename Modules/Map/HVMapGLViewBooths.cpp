// The map view's booths: their groups drawn in a few calls, then their icons, a call for each logo, loaded
// as their booths come into view; the label font.
#include "Modules/Map/HVMapGLView.h"

#include "Base/Model/HVMapBooth.h"
#include "Modules/Map/HVFontGL.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVMapBoothsGroupGL.h"
#include "Modules/Map/HVTextureGL.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"

#include <cstring>
#include <unordered_set>

const std::shared_ptr<HVFontGL>& HVMapGLView::font() {
    if (!fontMade_ && context_ && context_->makeCurrent()) {
        fontMade_ = true;
        font_ = HVFontGL::create(HVMapBooth::defaultFont(), HVFontGL::mapAlphabet(), contentScale_);
    }
    return font_;
}

std::uint32_t HVMapGLView::makeBoothsIconVBO() {
    if (boothsIconVBO_ || !context_ || !context_->makeCurrent())
        return boothsIconVBO_;
    // Four vertices of float x, float y, short s, short t: the unit square.
    struct Vertex {
        float x, y;
        std::int16_t s, t;
    };
    const Vertex quad[4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}};
    const gl::Functions& gl = gl::functions();
    gl.GenBuffers(1, &boothsIconVBO_);
    gl.BindBuffer(GL_ARRAY_BUFFER, boothsIconVBO_);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    return boothsIconVBO_;
}

void HVMapGLView::drawBooths() {
    const bool rotated = camera_.isRotated();
    for (HVObjectGL* group : boothsGroupsGLOnScreen_)
        static_cast<HVMapBoothsGroupGL*>(group)->draw3D(camera_.mode3D(), rotated);
    // Logos load as their booths come into view; the groups draw those that have pixels.
    if (textureManager_)
        for (HVObjectGL* object : boothsGLOnScreen_) {
            const std::shared_ptr<HVTextureGL>& icon = static_cast<HVMapBoothGL*>(object)->iconTexture();
            if (icon && !icon->name())
                textureManager_->loadTexture(icon);
        }
    HVMapBoothGL::beginDrawIcons();
    for (HVObjectGL* group : boothsGroupsGLOnScreen_)
        static_cast<HVMapBoothsGroupGL*>(group)->drawIcons(rotated);
    HVMapBoothGL::endDrawIcons();
}

void HVMapGLView::flushOffscreenBoothIcons() {
    // Booths share their exhibitors' logos: one still on the screen keeps its logo for every booth.
    std::unordered_set<const HVTextureGL*> shown;
    for (HVObjectGL* object : boothsGLOnScreen_)
        if (const auto& icon = static_cast<HVMapBoothGL*>(object)->iconTexture())
            shown.insert(icon.get());
    for (const auto& booth : boothsGL_)
        if (booth->iconTexture() && !shown.count(booth->iconTexture().get()))
            booth->iconTexture()->flush();
}

void HVMapGLView::releaseBooths() {
    boothsGL_.clear();
    boothsGroupsGL_.clear();
    font_.reset();
}
