// The scene kit: drawables with their lazy inverse, hidden flag and animations; the camera's cached zoom and
// heading. Drawing goes through a real OpenGL ES context.
#include "GLTestSupport.h"

#include "Modules/Map/HVAnimationGL.h"
#include "Modules/Map/HVCameraGL.h"
#include "Modules/Map/HVObjectGL.h"

#include <cstring>

namespace {

using SceneKit = GLSceneTest;

// Sixteen equal elements make a matrix that is no real transform and has no inverse. That is fine
// here, since an animation blends its matrices element by element.
_HVMatrix4 filled(float value) {
    _HVMatrix4 m;
    for (float& v : m.m)
        v = value;
    return m;
}

// Neither matrix starts dirty, so the first read of either has nothing to compute, and tolerance 0
// demands the exact identity.
TEST_F(SceneKit, NewObjectIsIdentityVisibleAndPointSized) {
    auto object = std::make_shared<HVObjectGL>();
    EXPECT_TRUE(matricesNear(object->matrix(), HVMatrix4Identity(), 0));
    EXPECT_TRUE(matricesNear(object->invMatrix(), HVMatrix4Identity(), 0));
    EXPECT_FALSE(object->matrixDirty());
    EXPECT_FALSE(object->invMatrixDirty());
    EXPECT_FALSE(object->hidden());
    EXPECT_EQ(object->bbox(), gfx::Rect());
    EXPECT_EQ(object->animationGL(), nullptr);
}

TEST_F(SceneKit, InverseIsComputedLazilyEitherWay) {
    auto object = std::make_shared<HVObjectGL>();
    // Setting one matrix only marks the other as stale. The read of invMatrix() below computes it
    // and clears the flag, so the order of these checks matters.
    object->setMatrix(HVMatrix4MakeTranslation(3, 4, 5));
    EXPECT_TRUE(object->invMatrixDirty());
    EXPECT_TRUE(matricesNear(object->invMatrix(), HVMatrix4MakeTranslation(-3, -4, -5)));
    EXPECT_FALSE(object->invMatrixDirty());

    // The same rule the other way round, with a rotation and a scale of 2 in x and y, so that a
    // mere negated translation would not pass as the inverse.
    _HVMatrix4 inverse = HVMatrix4Scale(HVMatrix4MakeRotationZ(0.5f), 2, 2, 1);
    object->setInvMatrix(inverse);
    EXPECT_TRUE(object->matrixDirty());
    EXPECT_FALSE(object->invMatrixDirty());
    std::uint8_t ok = 0;
    EXPECT_TRUE(matricesNear(object->matrix(), invertMatrix4x4(inverse, &ok)));
    EXPECT_FALSE(object->matrixDirty());
    // The stored inverse is kept as it was set.
    EXPECT_TRUE(matricesNear(object->invMatrix(), inverse, 0));
}

TEST_F(SceneKit, DrawPushesTheObjectTransformAndPopsIt) {
    auto object = std::make_shared<HVObjectGL>();
    object->setMatrix(HVMatrix4MakeTranslation(7, 8, 0));
    gl::CallRecorder recorder;
    // Between beginDraw and endDraw the object's matrix stays on the modelview stack, where
    // modelView() can read it. An endDraw left out would leak it into whatever is drawn next.
    object->beginDraw();
    EXPECT_TRUE(matricesNear(modelView(), HVMatrix4MakeTranslation(7, 8, 0)));
    object->endDraw();
    EXPECT_TRUE(matricesNear(modelView(), HVMatrix4Identity()));
    // Drops what beginDraw, endDraw and the checks have recorded, so the text below holds the
    // calls of one draw() alone. A plain object has no geometry: push, multiply, pop.
    recorder.clear();
    object->draw();
    EXPECT_EQ(recorder.text(), "glPushMatrix glMultMatrixf glPopMatrix");
}

TEST_F(SceneKit, HiddenObjectIssuesNoCallAndItsAnimationStandsStill) {
    auto object = std::make_shared<HVObjectGL>();
    object->setHidden(true);
    object->animateFromMatrix(HVMatrix4Identity(), HVMatrix4MakeTranslation(10, 0, 0), 1.0);
    // Two seconds into a one-second animation, so a read would end it. Ending happens when a draw
    // reads the animation, not when time passes, and a hidden object's draw returns before that
    // read.
    advance(2.0);
    gl::CallRecorder recorder;
    object->draw();
    EXPECT_TRUE(recorder.calls().empty()) << recorder.text();
    EXPECT_NE(object->animationGL(), nullptr); // not read, so not ended
    EXPECT_TRUE(matricesNear(object->matrix(), HVMatrix4Identity(), 0));
    object->setHidden(false);
    // The first visible draw finds the animation past its end, drops it and leaves the exact end
    // matrix, hence tolerance 0.
    object->draw();
    EXPECT_EQ(object->animationGL(), nullptr);
    EXPECT_TRUE(matricesNear(object->matrix(), HVMatrix4MakeTranslation(10, 0, 0), 0));
}

// Values run from 2 to 6 in 4 seconds, so the delta is 4 an element. At 2 seconds u is 0.5 and an
// element is 2 + 0.5 * 4 = 4.
TEST_F(SceneKit, AnimationIsLinearAndRunsItsEndActionAfterTheEnd) {
    _HVMatrix4 start = filled(2), end = filled(6);
    HVAnimationGL animation(start, end, 4.0);
    int ended = 0;
    animation.setOnAnimationDidEnd([&] { ++ended; });
    EXPECT_TRUE(matricesNear(animation.deltaMatrix(), filled(4), 0));
    EXPECT_TRUE(matricesNear(animation.matrix(), start));
    advance(2.0);
    EXPECT_TRUE(matricesNear(animation.matrix(), filled(4))); // the element-wise mean
    advance(2.0);
    EXPECT_TRUE(matricesNear(animation.matrix(), end)); // u == 1 is not past the end
    EXPECT_EQ(ended, 0);
    // At 4.5 seconds u is 1.125. Carrying on along the line would give 6.5, but past the end
    // matrix() returns the end itself, bit for bit, and that same read runs the end action.
    advance(0.5);
    _HVMatrix4 after = animation.matrix();
    EXPECT_EQ(std::memcmp(after.m, end.m, sizeof after.m), 0); // exactly the end
    EXPECT_EQ(ended, 1);
}

TEST_F(SceneKit, ObjectAnimationEndsOnceWhenDrawnPastItsEnd) {
    auto object = std::make_shared<HVObjectGL>();
    // Lasts 0.2 seconds: the draw at 0.1 is halfway, y = 10, and the one at 0.3 is past the end
    // and removes the animation.
    object->animateFromMatrix(HVMatrix4Identity(), HVMatrix4MakeTranslation(0, 20, 0), 0.2);
    advance(0.1);
    object->draw();
    EXPECT_TRUE(matricesNear(object->matrix(), HVMatrix4MakeTranslation(0, 10, 0), 1e-4f));
    advance(0.2);
    object->draw();
    EXPECT_EQ(object->animationGL(), nullptr);
    EXPECT_TRUE(matricesNear(object->matrix(), HVMatrix4MakeTranslation(0, 20, 0), 0));
    // Later draws keep the end matrix and start nothing again.
    object->setMatrix(HVMatrix4MakeTranslation(1, 1, 1));
    advance(1);
    object->draw();
    EXPECT_TRUE(matricesNear(object->matrix(), HVMatrix4MakeTranslation(1, 1, 1), 0));
}

TEST_F(SceneKit, NewAnimationDropsTheRunningOneWithoutItsEndAndStopKeepsTheLastValue) {
    auto object = std::make_shared<HVObjectGL>();
    object->animateFromMatrix(HVMatrix4Identity(), HVMatrix4MakeTranslation(100, 0, 0), 1.0);
    // A weak pointer, so that the test does not keep the first animation alive. It expires at once
    // if the object was its sole owner and let go of it on the replacement.
    std::weak_ptr<HVAnimationGL> first = object->animationGL();
    object->animateFromMatrix(HVMatrix4Identity(), HVMatrix4MakeTranslation(0, 100, 0), 1.0);
    EXPECT_TRUE(first.expired());
    advance(0.25);
    object->draw();
    // No draw follows this step. The last one was at a quarter of the way, y = 25, so stopping
    // must keep 25 and not move on to the 50 that the clock would give.
    advance(0.25);
    object->stopAnimation();
    EXPECT_EQ(object->animationGL(), nullptr);
    advance(5);
    object->draw();
    EXPECT_TRUE(matricesNear(object->matrix(), HVMatrix4MakeTranslation(0, 25, 0), 1e-4f));
}

// An animation that held a strong reference back to its object would form a cycle, and the weak
// pointer would still be alive after the reset.
TEST_F(SceneKit, ObjectDroppedMidAnimationIsFreed) {
    auto object = std::make_shared<HVObjectGL>();
    std::weak_ptr<HVObjectGL> weak = object;
    object->animateFromMatrix(HVMatrix4Identity(), HVMatrix4MakeTranslation(1, 0, 0), 1.0);
    object.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(SceneKit, CameraScaleIsTheReciprocalLengthOfItsXAxis) {
    HVCameraGL camera;
    EXPECT_TRUE(camera.scaleDirty());
    EXPECT_TRUE(camera.rotationZDirty());
    EXPECT_FALSE(camera.updated());
    // The x axis is 2 long, so the scale is 1 / 2. The value is cached on that read, which clears
    // scaleDirty.
    camera.setMatrix(HVMatrix4Scale(HVMatrix4Identity(), 2, 2, 1));
    EXPECT_TRUE(camera.updated());
    EXPECT_FLOAT_EQ(camera.scale(), 0.5f);
    EXPECT_FALSE(camera.scaleDirty());
    // Lowered by hand so that the next check proves setInvMatrix raises the flag again, rather
    // than seeing it left over from setMatrix.
    camera.setUpdated(false);
    // Through the inverse as well: a view matrix that halves gives a camera that doubles.
    camera.setInvMatrix(HVMatrix4Scale(HVMatrix4MakeRotationZ(1.0f), 0.25f, 0.25f, 1));
    EXPECT_TRUE(camera.updated());
    EXPECT_TRUE(camera.scaleDirty());
    EXPECT_NEAR(camera.scale(), 0.25f, 1e-6);
}

// The heading grows from 0 to 2 pi as the z axis turns from -x (pi / 2) through -y (pi) and +x (3
// pi / 2) to +y.
TEST_F(SceneKit, CameraHeadingFollowsItsZAxis) {
    struct Case {
        float a, b; // x and y of the camera's z axis in the map
        float expected;
    };
    const Case cases[] = {
        {0, 0, 0},                        // untilted
        {-1, 0, float(M_PI / 2)},         // along -x
        {0, -1, float(M_PI)},             // along -y
        {1, 0, float(3 * M_PI / 2)},      // along +x
        {0, 1, float(6.283185307179586)}, // along +y: 2 pi, not 0
    };
    HVCameraGL camera;
    for (const Case& c : cases) {
        _HVMatrix4 m = HVMatrix4Identity();
        m.m20 = c.a;
        m.m21 = c.b;
        // An untilted camera keeps a unit z axis. The tilted ones get 0.5, so their axis is not of
        // unit length and the heading must come from its direction alone.
        m.m22 = c.a == 0 && c.b == 0 ? 1 : 0.5f;
        camera.setMatrix(m);
        EXPECT_TRUE(camera.rotationZDirty());
        EXPECT_NEAR(camera.rotationZ(), c.expected, 1e-6) << c.a << ", " << c.b;
        EXPECT_FALSE(camera.rotationZDirty());
    }
}

} // namespace
