// The base drawable of the map: a transform with a lazily computed inverse, a bounding rectangle, a hidden
// flag and an optional matrix animation. Objects live in shared_ptr (the quad tree and the scene share them).
#pragma once

#include "Modules/Map/HVMatrix4.h"
#include "Platform/Graphics/Geometry.h"

#include <memory>

class HVAnimationGL;

// What the map view's visibility pass sorts a drawable into.
enum class HVSceneKind { Other, Tile, Booth, BoothsGroup, POI, Pin };

class HVObjectGL : public std::enable_shared_from_this<HVObjectGL> {
public:
    HVObjectGL();
    virtual ~HVObjectGL();
    HVObjectGL(const HVObjectGL&) = delete;
    HVObjectGL& operator=(const HVObjectGL&) = delete;

    // Object to world; reading one recomputes it from the other when the other was set last.
    const _HVMatrix4& matrix() const;
    virtual void setMatrix(const _HVMatrix4& matrix);
    const _HVMatrix4& invMatrix() const;
    virtual void setInvMatrix(const _HVMatrix4& invMatrix);
    bool matrixDirty() const { return matrixDirty_; }
    bool invMatrixDirty() const { return invMatrixDirty_; }

    // The bounding rectangle in the object's own coordinates at z = 0; zero is a point at its origin.
    virtual gfx::Rect bbox() const { return bbox_; }
    void setBbox(const gfx::Rect& bbox) { bbox_ = bbox; }
    bool hidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

    // Animates `matrix` linearly; a running animation is dropped without its end action. At the first read
    // after the end the matrix becomes `to` and the animation is dropped.
    void animateFromMatrix(const _HVMatrix4& from, const _HVMatrix4& to, double duration);
    void stopAnimation();
    const std::shared_ptr<HVAnimationGL>& animationGL() const { return animationGL_; }
    void setAnimationGL(std::shared_ptr<HVAnimationGL> animation);

    HVSceneKind sceneKind() const { return sceneKind_; }

    // The GL state that every object of a class shares, set before and reset after drawing them; empty here.
    static void classBeginDraw() {}
    static void classEndDraw() {}

    // Advances a running animation into the matrix and pushes the transform; endDraw pops it. A hidden object
    // draws nothing (and its animation stands still).
    virtual void beginDraw();
    virtual void endDraw();
    virtual void draw();

private:
    // The view's drawing casts an object to the class its kind names, so only that class sets it (and what
    // derives from that class inherits it).
    friend class HVMapTileGL;
    friend class HVMapBoothGL;
    friend class HVMapBoothsGroupGL;
    friend class HVMapPOIGL;
    friend class HVMapPinGL;
    void setSceneKind(HVSceneKind kind) { sceneKind_ = kind; }

    HVSceneKind sceneKind_ = HVSceneKind::Other;
    mutable _HVMatrix4 matrix_;
    mutable _HVMatrix4 invMatrix_;
    mutable bool matrixDirty_ = false;
    mutable bool invMatrixDirty_ = false;
    bool hidden_ = false;
    gfx::Rect bbox_;
    std::shared_ptr<HVAnimationGL> animationGL_;
};
