// The matrix operations and the 4 x 4 inversion by LU with partial pivoting.
#include "GLTestSupport.h"

#include <random>

namespace {

// Values are listed as the matrix is written on paper, row by row. Entries not listed stay zero.
_HVMatrix4 fromRows(std::initializer_list<float> rows) {
    _HVMatrix4 m{};
    int i = 0;
    for (float v : rows) {
        // i % 4 is the column and i / 4 the row: the seventh value, i = 6, is row 1, column 2 and
        // lands in m[9].
        m.m[(i % 4) * 4 + i / 4] = v; // row-major text into column-major storage
        ++i;
    }
    return m;
}

TEST(HVMatrix4, LayoutIsColumnMajorWithTranslationInTheFourthColumn) {
    _HVMatrix4 t = HVMatrix4MakeTranslation(3, 4, 5);
    EXPECT_EQ(t.m[12], 3);
    EXPECT_EQ(t.m31, 4);
    EXPECT_EQ(t.m[14], 5);
    // The scale acts before the translation: (1, 1, 1) becomes (2, 3, 4), then moves by (3, 4, 5)
    // to (5, 7, 9).
    _HVVector3 p = HVMatrix4TransformPoint(HVMatrix4Scale(t, 2, 3, 4), HVVector3Make(1, 1, 1));
    EXPECT_FLOAT_EQ(p.x, 5);
    EXPECT_FLOAT_EQ(p.y, 7);
    EXPECT_FLOAT_EQ(p.z, 9);
    // The product applies the right-hand matrix first.
    _HVMatrix4 r = HVMatrix4MakeRotationZ(float(M_PI / 2)) * HVMatrix4MakeTranslation(1, 0, 0);
    // The origin moves to (1, 0, 0), then the quarter turn takes it to (0, 1, 0). In the other
    // order it would end at (1, 0, 0).
    _HVVector3 q = HVMatrix4TransformPoint(r, HVVector3Make(0, 0, 0));
    EXPECT_NEAR(q.x, 0, 1e-6);
    EXPECT_NEAR(q.y, 1, 1e-6);
    // The half turn of labels takes single-precision cos and sin of pi.
    _HVMatrix4 half = HVMatrix4RotateZ(HVMatrix4Identity(), float(M_PI));
    EXPECT_EQ(half.m00, -1.0f);
    // float(M_PI) lies slightly above pi, so its sine is a tiny negative number, not zero.
    EXPECT_FLOAT_EQ(half.m01, -8.742278e-8f);
}

TEST(HVMatrix4, DivisionByWInTransformPoint) {
    _HVMatrix4 m = HVMatrix4Identity();
    // This makes w = 2 for every point, so (2, 4, 6) is halved.
    m.m33 = 2;
    _HVVector3 p = HVMatrix4TransformPoint(m, HVVector3Make(2, 4, 6));
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 2);
    EXPECT_FLOAT_EQ(p.z, 3);
}

TEST(HVMatrix4, InverseTimesMatrixIsIdentity) {
    struct Case {
        const char* name;
        _HVMatrix4 m;
    };
    const Case cases[] = {
        {"identity", HVMatrix4Identity()},
        {"translation", HVMatrix4MakeTranslation(-3, 4, 500)},
        {"rotation and scale",
         HVMatrix4Scale(HVMatrix4RotateZ(HVMatrix4MakeTranslation(10, 20, 0), 0.7f), 2, 0.5f, 3)},
        // A zero first pivot needs a row exchange.
        {"needs pivoting", fromRows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0})},
        {"projective",
         fromRows({1.3f, 0, 0.2f, 0, 0, -1.7f, 0.1f, 0, 0, 0, -1.0006f, -2.0006f, 0, 0, -1, 0})},
    };
    for (const Case& c : cases) {
        // Neither 0 nor 1, so the check passes only if the call itself writes 1.
        std::uint8_t ok = 7;
        _HVMatrix4 inverse = invertMatrix4x4(c.m, &ok);
        EXPECT_EQ(ok, 1) << c.name;
        EXPECT_TRUE(matricesNear(c.m * inverse, HVMatrix4Identity(), 1e-5f)) << c.name;
        EXPECT_TRUE(matricesNear(inverse * c.m, HVMatrix4Identity(), 1e-5f)) << c.name;
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-10, 10);
    for (int n = 0; n < 200; ++n) {
        _HVMatrix4 m;
        for (float& v : m.m)
            v = value(random);
        // Index i * 5 walks the diagonal: 0, 5, 10, 15.
        for (int i = 0; i < 4; ++i)
            m.m[i * 5] += 25; // diagonally dominant: well conditioned
        std::uint8_t ok = 0;
        _HVMatrix4 inverse = invertMatrix4x4(m, &ok);
        // ASSERT ends the test at the first failing matrix instead of reporting up to 200.
        ASSERT_EQ(ok, 1);
        ASSERT_TRUE(matricesNear(m * inverse, HVMatrix4Identity(), 1e-5f)) << "random matrix " << n;
    }
}

TEST(HVMatrix4, SingularMatrixGivesFlagZero) {
    std::uint8_t ok = 1;
    _HVMatrix4 flat = HVMatrix4Scale(HVMatrix4Identity(), 1, 1, 0); // the plane z = 0 has no inverse
    (void)invertMatrix4x4(flat, &ok);
    EXPECT_EQ(ok, 0);
    // Set back to 1, since the previous call left 0 and would hide a flag that was never written.
    ok = 1;
    (void)invertMatrix4x4(_HVMatrix4{}, &ok);
    EXPECT_EQ(ok, 0);
}

} // namespace
