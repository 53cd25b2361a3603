/*
 * Packs many booths into shared GL buffers so that a whole group is drawn in a few calls.
 * setBoothsGL discards the old buffers, has geometry build the arrays on the CPU, uploads them and
 * hands the buffer names to the booths. geometry asks each booth to write itself at running
 * offsets, and appendIcons then adds the logo squares grouped by texture. draw3D and drawIcons
 * only read what the last build left, and a buffer name of 0 is their sign that there is nothing
 * to draw. Building, deleting and drawing all need a current GL context.
 */
#include "Modules/Map/HVMapBoothsGroupGL.h"

#include "Modules/Map/HVFontGL.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVTextGL.h"
#include "Modules/Map/HVTextureGL.h"
#include "Platform/Foundation/Log.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Uploads the first `count` elements of the array into a new buffer bound to `target`; 0 when none was
// made.
template <typename T> std::uint32_t upload(GLenum target, const std::vector<T>& data, std::uint64_t count) {
    const gl::Functions& gl = gl::functions();
    GLuint name = 0;
    gl.GenBuffers(1, &name);
    if (!name)
        return 0;
    // The buffer stays bound on return, so callers clear the binding once their uploads are done.
    // BufferData copies the array, which may be destroyed afterwards.
    gl.BindBuffer(target, name);
    gl.BufferData(target, GLsizeiptr(count * sizeof(T)), data.data(), GL_STATIC_DRAW);
    return name;
}

// The squares of the booths' icons in their inner boxes, in runs of one logo. A run per logo
// rather than a call per booth: the driver's cost is in the calls, and an event's booths repeat few logos.
void appendIcons(const std::vector<std::shared_ptr<HVMapBoothGL>>& booths, HVMapBoothsGroupGL::Geometry& g) {
    // byLogo and g.iconRuns grow together, so index r means the same logo in both, and runOfLogo
    // maps a texture to that index. Booths with logos A, B, A give run 0 with the first and third
    // booth and run 1 with the second. Logos are told apart by texture object, so two objects
    // holding the same picture make two runs.
    std::vector<std::vector<const HVMapBoothGL*>> byLogo;
    std::unordered_map<const HVTextureGL*, std::size_t> runOfLogo;
    std::uint64_t count = 0;
    for (const auto& booth : booths) {
        if (!booth->iconTexture() || !booth->iconVBO())
            continue;
        booth->placeIcon(); // also for a booth whose label was not written (none, or no font)
        // The size is read before the new list is added, so a logo met for the first time gets the
        // index its list is about to take.
        const auto [at, added] = runOfLogo.try_emplace(booth->iconTexture().get(), byLogo.size());
        if (added) {
            byLogo.emplace_back();
            g.iconRuns.push_back({booth->iconTexture()});
        }
        byLogo[at->second].push_back(booth.get());
        ++count;
    }
    // Four vertices a square must stay within 16-bit indices: 16384 icons use vertices 0 to 65535
    // exactly. Clearing the runs also makes setBoothsGL skip the icon buffers, while the booths
    // and labels are still built.
    if (count * 4 > HVMapBoothsGroupGL::kMaximumVertices) {
        fnd::log("total booth icons > 16384 ({}): no icons drawn", count);
        g.iconRuns.clear();
        return;
    }
    g.icons.reserve(count * 4);
    g.turnedIcons.reserve(count * 4);
    g.iconIndices.reserve(count * 6);
    static constexpr std::int16_t kCorners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (std::size_t r = 0; r < byLogo.size(); ++r) {
        HVMapBoothsGroupGL::IconRun& run = g.iconRuns[r];
        // Runs lie back to back in one index array. For logos A, B, A, the first run has first 0
        // and count 12, the second first 12 and count 6.
        run.first = std::uint32_t(g.iconIndices.size());
        for (const HVMapBoothGL* booth : byLogo[r]) {
            const auto base = std::uint16_t(g.icons.size());
            for (const auto& [s, t] : kCorners) {
                // The unit corner serves twice: the matrices turn it into a map position, and s, t
                // go in unchanged as texture coordinates. Both copies get their corners in the
                // same order, so one index buffer serves the normal and the turned squares.
                const _HVVector3 unit = HVVector3Make(s, t, 0);
                const _HVVector3 p = HVMatrix4TransformPoint(booth->matrixIcon(), unit);
                const _HVVector3 q = HVMatrix4TransformPoint(booth->matrixIconRotated(), unit);
                g.icons.push_back({p.x, p.y, p.z, s, t});
                g.turnedIcons.push_back({q.x, q.y, q.z, s, t});
            }
            // The strip's two triangles, as separate ones so that squares follow one another.
            for (int corner : {0, 1, 2, 2, 1, 3})
                g.iconIndices.push_back(std::uint16_t(base + corner));
        }
        run.count = std::uint32_t(g.iconIndices.size()) - run.first;
    }
}

} // namespace

HVMapBoothsGroupGL::HVMapBoothsGroupGL() {
    setSceneKind(HVSceneKind::BoothsGroup);
}

HVMapBoothsGroupGL::~HVMapBoothsGroupGL() {
    // Buffer names can only be deleted in a current context, so the group has to be released while
    // one is current for its buffers to be freed here.
    if (gl::Context::current())
        deleteBuffers();
}

void HVMapBoothsGroupGL::deleteBuffers() {
    const gl::Functions& gl = gl::functions();
    for (std::uint32_t* buffer : {&VBO_, &IBO_, &IBOWalls_, &IBOBorder_, &VBOTexts_, &VBOTextsRotated_,
                                  &IBOTexts_, &VBOIcons_, &VBOIconsRotated_, &IBOIcons_}) {
        if (*buffer)
            gl.DeleteBuffers(1, buffer);
        *buffer = 0;
    }
    // draw3D tests this count and drawIcons tests the runs, so both are reset with the names. The
    // counts of tops, walls and borders may stay, as draw3D stops at a VBO_ of 0 before using
    // them.
    IBOTextsCount_ = 0;
    iconRuns_.clear();
}

void HVMapBoothsGroupGL::bindLayout(std::uint32_t vbo, std::uint32_t ibo, std::uintptr_t colorOffset,
                                    bool texture) {
    const gl::Functions& gl = gl::functions();
    // The vertex buffer must be bound before the pointer calls below: each of them records the
    // buffer bound at that moment and reads its last argument as a byte offset into it.
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, 20, reinterpret_cast<const void*>(0));
    gl.ColorPointer(4, GL_UNSIGNED_BYTE, 20, reinterpret_cast<const void*>(colorOffset));
    if (texture) {
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.TexCoordPointer(2, GL_SHORT, 20, reinterpret_cast<const void*>(16));
    } else {
        // Turned off explicitly, since an array left enabled by an earlier textured draw would
        // still be read with its old pointer.
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

void HVMapBoothsGroupGL::unbindLayout() {
    const gl::Functions& gl = gl::functions();
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_COLOR_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    // With no buffer bound, pointer calls elsewhere that pass plain memory addresses are not taken
    // for offsets into these buffers.
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

HVMapBoothsGroupGL::Geometry
HVMapBoothsGroupGL::geometry(const std::vector<std::shared_ptr<HVMapBoothGL>>& booths,
                             const std::shared_ptr<HVFontGL>& font) {
    // First pass: the room everything takes.
    std::uint64_t V = 0, Vt = 0, tops = 0, walls = 0, borders = 0;
    for (const auto& booth : booths) {
        V += booth->verticesCount();
        tops += booth->indicesTopCount();
        // Every strip after the first needs two more indices to join it to the one before. Strips
        // of 10, 0 and 8 indices take 10 + 0 + (8 + 2) = 20.
        if (booth->indicesWallsCount())
            walls += booth->indicesWallsCount() + (walls ? 2 : 0);
        borders += booth->indicesBorderCount();
        Vt += booth->textVerticesCount();
    }
    Geometry g;
    if (V == 0)
        return g;
    // Returning here leaves labels and icons out as well, so a group past the limit shows nothing
    // at all.
    if (V > kMaximumVertices) {
        fnd::log("total booths points > 65536 ({})\nshould use more than one vertex buffer object", V);
        return g;
    }

    g.vertices.resize(V);
    g.tops.resize(tops);
    g.walls.resize(walls);
    g.borders.resize(borders);
    // p is both where a booth's vertices go and the base its indices are counted from, so it must
    // move on only after all three index writers have used it.
    std::uint64_t p = 0, topCount = 0, wallCount = 0, borderCount = 0;
    for (const auto& booth : booths) {
        const std::uint64_t nv = booth->fillVerticesBuffer(g.vertices.data(), p);
        topCount += booth->fillIndicesTopBuffer(g.tops.data(), topCount, p);
        borderCount += booth->fillIndicesBorderBuffer(g.borders.data(), borderCount, p);
        // k is the end of the strip so far. With k = 10, index 9 is repeated at 10, the new strip
        // starts at 12 and its first index is repeated at 11. Triangles in a strip alternate their
        // winding by position, so a strip keeps the winding the culling in draw3D relies on only
        // when it starts at an even position.
        const std::uint64_t k = wallCount;
        if (booth->indicesWallsCount() == 0) {
            // A booth without an outline has no walls to join.
        } else if (k == 0) {
            wallCount = booth->fillIndicesWallsBuffer(g.walls.data(), 0, p);
        } else {
            // Two repeated indices join the strips with triangles of no area.
            g.walls[k] = g.walls[k - 1];
            const std::uint64_t count = booth->fillIndicesWallsBuffer(g.walls.data(), k + 2, p);
            g.walls[k + 1] = g.walls[k + 2];
            wallCount = k + 2 + count;
        }
        p += nv;
    }
    // The first pass only reserved room; the arrays are cut to what the booths report having
    // written, so that no zeroed leftovers are uploaded or drawn.
    g.vertices.resize(p);
    g.tops.resize(topCount);
    g.walls.resize(wallCount);
    g.borders.resize(borderCount);

    if (Vt && font) {
        g.labels.resize(Vt);
        g.turnedLabels.resize(Vt);
        g.labelIndices.reserve(Vt / 4 * 6);
        std::uint64_t q = 0;
        for (const auto& booth : booths) {
            if (booth->textVerticesCount() == 0)
                continue;
            // Labels have their own vertex array and running offset q, separate from p. A glyph at
            // vertices 4 to 7 gives the indices 4, 5, 6, 6, 5, 7, which serve the turned labels
            // too.
            const std::uint64_t c =
                booth->fillTextVerticesBuffer(g.labels.data(), g.turnedLabels.data(), q, font);
            // Each glyph's two triangles as its strip of four would make them, vertices in the same order,
            // without the strip's triangles of no area between glyphs and labels: the rasteriser still
            // sets those up, and they were half of the labels' triangles.
            for (std::uint64_t i = q; i + 3 < q + c; i += 4)
                for (std::uint64_t corner : {0, 1, 2, 2, 1, 3})
                    g.labelIndices.push_back(std::uint16_t(i + corner));
            q += c;
        }
        g.labels.resize(q);
        g.turnedLabels.resize(q);
    }
    // The icons, each placed beside its booth's label.
    appendIcons(booths, g);
    return g;
}

void HVMapBoothsGroupGL::setBoothsGL(const std::vector<std::shared_ptr<HVMapBoothGL>>& booths) {
    // The old names must go first, as the uploads below overwrite them. The font is read on the
    // next line, so one set later has no effect on the labels until the next build.
    deleteBuffers();
    Geometry g = geometry(booths, fontGL_);
    IBOTopCount_ = g.tops.size();
    IBOWallsCount_ = g.walls.size();
    IBOBorderCount_ = g.borders.size();
    IBOTextsCount_ = std::uint32_t(g.labelIndices.size());
    // Asked for every state, not just the present one, because booths later recolour themselves in
    // the buffer without coming back here. The answer holds until the next build, so the booths
    // need their fill colours before this call.
    opaqueTops_ =
        std::all_of(booths.begin(), booths.end(), [](const auto& b) { return b->opaqueInEveryState(); });
    if (g.vertices.empty())
        return; // nothing, or past the limit: no buffers and nothing drawn

    const gl::Functions& gl = gl::functions();
    VBO_ = upload(GL_ARRAY_BUFFER, g.vertices, g.vertices.size());
    IBO_ = upload(GL_ELEMENT_ARRAY_BUFFER, g.tops, g.tops.size());
    IBOWalls_ = upload(GL_ELEMENT_ARRAY_BUFFER, g.walls, g.walls.size());
    IBOBorder_ = upload(GL_ELEMENT_ARRAY_BUFFER, g.borders, g.borders.size());
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    if (IBOTextsCount_) {
        VBOTexts_ = upload(GL_ARRAY_BUFFER, g.labels, g.labels.size());
        VBOTextsRotated_ = upload(GL_ARRAY_BUFFER, g.turnedLabels, g.turnedLabels.size());
        IBOTexts_ = upload(GL_ELEMENT_ARRAY_BUFFER, g.labelIndices, g.labelIndices.size());
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    if (!g.iconRuns.empty()) {
        VBOIcons_ = upload(GL_ARRAY_BUFFER, g.icons, g.icons.size());
        VBOIconsRotated_ = upload(GL_ARRAY_BUFFER, g.turnedIcons, g.turnedIcons.size());
        IBOIcons_ = upload(GL_ELEMENT_ARRAY_BUFFER, g.iconIndices, g.iconIndices.size());
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        iconRuns_ = std::move(g.iconRuns);
    }

    // Filled by position, so the order must follow the members of Buffers: tops, walls, then
    // borders. All are plain integers, and a swapped pair would compile unnoticed.
    HVMapBoothGL::Buffers names{VBO_, IBO_, IBOWalls_, IBOBorder_, VBOTexts_, VBOTextsRotated_, IBOTexts_};
    for (const auto& booth : booths)
        booth->setBuffers(names);
}

void HVMapBoothsGroupGL::beginDraw() {
    const gl::Functions& gl = gl::functions();
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_BLEND);
}

void HVMapBoothsGroupGL::endDraw() {
    gl::functions().Disable(GL_BLEND);
    unbindLayout();
}

void HVMapBoothsGroupGL::draw3D(bool mode3D, bool rotated, std::uint32_t labels) {
    if (hidden() || !VBO_)
        return;
    const gl::Functions& gl = gl::functions();
    beginDraw();
    // Pushes the filled faces slightly back in depth, so that outlines lying exactly on their
    // edges win the depth test instead of flickering through them.
    gl.Enable(GL_POLYGON_OFFSET_FILL);
    gl.PolygonOffset(1.0f, 1.0f);
    bindLayout(VBO_, IBO_, 12, false);
    if (opaqueTops_)
        gl.Disable(GL_BLEND);
    gl.DrawElements(GL_TRIANGLES, GLsizei(IBOTopCount_), GL_UNSIGNED_SHORT, nullptr);
    if (mode3D) {
        // A wall that faces away from the eye lies behind its booth's top or its walls that face the eye
        // (the eye is always above the walls): culled, it costs no fill. Every booth's walls face outwards
        // wound the same way, which the projection's downward y shows turning clockwise.
        gl.Enable(GL_CULL_FACE);
        gl.CullFace(GL_FRONT);
        // Walls use the same vertices and fill colours as the tops, so changing the index buffer
        // is enough and the pointers set by bindLayout stay valid.
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, IBOWalls_);
        gl.DrawElements(GL_TRIANGLE_STRIP, GLsizei(IBOWallsCount_), GL_UNSIGNED_SHORT, nullptr);
        gl.Disable(GL_CULL_FACE);
        // GL_BACK is GL's default and is put back for code that enables culling without choosing a
        // side.
        gl.CullFace(GL_BACK);
    }
    // The opaque test covers fills only; border colours may still be translucent, so blending
    // returns before the outlines.
    if (opaqueTops_)
        gl.Enable(GL_BLEND);
    gl.Disable(GL_POLYGON_OFFSET_FILL);
    gl.LineWidth(2.0f);
    // Same vertices again, with the colour now read from byte 16, the border colour, instead of
    // the fill at 12.
    bindLayout(VBO_, IBOBorder_, 16, false);
    gl.DrawElements(GL_LINES, GLsizei(IBOBorderCount_), GL_UNSIGNED_SHORT, nullptr);
    endDraw();
    // Comes after endDraw because labels need their own texture state and vertex layout. The font
    // is tested again since it can be replaced after the build.
    if (IBOTextsCount_ && fontGL_) {
        HVTextGL::beginDrawWithFont(*fontGL_, labels ? labels : fontGL_->name());
        bindLayout(rotated ? VBOTextsRotated_ : VBOTexts_, IBOTexts_, 12, true);
        gl.DrawElements(GL_TRIANGLES, GLsizei(IBOTextsCount_), GL_UNSIGNED_SHORT, nullptr);
        HVTextGL::endDraw();
        unbindLayout();
    }
}

void HVMapBoothsGroupGL::drawIcons(bool rotated) const {
    if (iconRuns_.empty() || !VBOIcons_ || !IBOIcons_)
        return;
    const gl::Functions& gl = gl::functions();
    gl.BindBuffer(GL_ARRAY_BUFFER, rotated ? VBOIconsRotated_ : VBOIcons_);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, IBOIcons_);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Without a colour array, each icon is tinted by the current GL colour, which the caller's
    // begin call sets.
    gl.DisableClientState(GL_COLOR_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, sizeof(HVIconVertex), reinterpret_cast<const void*>(0));
    gl.TexCoordPointer(2, GL_SHORT, sizeof(HVIconVertex), reinterpret_cast<const void*>(12));
    gl.MatrixMode(GL_TEXTURE);
    for (const IconRun& run : iconRuns_) {
        // Tested at each draw, so a logo that gets its pixels after the build appears without
        // rebuilding the buffers.
        if (!run.texture->name())
            continue; // not loaded yet, or released while off screen
        run.texture->bind();
        const gfx::Size used = run.texture->imageSize(), size = run.texture->size();
        // Scalef multiplies the current matrix, so each run starts again from identity. A logo
        // filling 96 by 64 of a 128 by 64 texture scales by 0.75 and 1, and the corner (1, 1) then
        // samples at (0.75, 1).
        gl.LoadIdentity();
        gl.Scalef(float(used.width / size.width), float(used.height / size.height), 1);
        // The last argument is a byte offset into the bound index buffer: a run starting at index
        // 12 begins at byte 24.
        gl.DrawElements(GL_TRIANGLES, GLsizei(run.count), GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(std::uintptr_t(run.first) * sizeof(std::uint16_t)));
    }
    // The texture matrix is global state; left scaled, it would shift the atlas coordinates of
    // labels drawn later.
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    HVTextureGL::unbind();
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}
