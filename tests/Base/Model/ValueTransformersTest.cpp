/*
 * Feeds good and bad input to the transformers that turn text, or a number for one date version,
 * into arrays, packed bytes, integers and dates. Input of the wrong type or with the wrong number
 * of parts comes back as a null value, while an unreadable piece inside a list often becomes zero
 * instead. Packed results are unpacked by small helpers before they are compared. The tests share
 * no state.
 */
#include "Base/Model/ValueTransformers.h"
#include "Platform/Foundation/Value.h"

#include <gtest/gtest.h>

#include <cstring>

using fnd::Value;

namespace {

// Copies the bytes instead of casting the pointer, since a byte buffer need not be aligned for
// double. The division drops a trailing partial value, so the byte count has to be checked
// separately.
std::vector<double> doublesOf(const Value& data) {
    std::vector<double> out(data.asData().size() / 8);
    std::memcpy(out.data(), data.asData().data(), out.size() * 8);
    return out;
}

std::vector<std::uint32_t> wordsOf(const Value& data) {
    std::vector<std::uint32_t> out(data.asData().size() / 4);
    std::memcpy(out.data(), data.asData().data(), out.size() * 4);
    return out;
}

// timegm reads the fields as UTC, so the result does not depend on the machine's time zone. tm
// counts years from 1900 and months from 0: May 2014 goes in as 114 and 4.
double utc(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return double(timegm(&t));
}

} // namespace

TEST(ValueTransformers, PointsSizesAndRects) {
    CGPointTransformer point;
    EXPECT_EQ(point.transformedValue("12.5,40"), Value::array({12.5, 40.0}));
    // Leading blanks are skipped and reading stops at the first character that is not part of the
    // number, so "-2x" gives -2.
    EXPECT_EQ(point.transformedValue(" 3, -2x"), Value::array({3.0, -2.0}));
    // A part without a number counts as 0 but still counts as a part, so this is a point and not
    // null.
    EXPECT_EQ(point.transformedValue(",abc"), Value::array({0.0, 0.0}));
    for (const Value& nothing : {Value("12.5"), Value("1,2,3"), Value(""), Value(12), Value()})
        EXPECT_TRUE(point.transformedValue(nothing).isNull()) << nothing.description();

    CGSizeTransformer size;
    EXPECT_EQ(size.transformedValue("100,50"), Value::array({100.0, 50.0}));
    EXPECT_TRUE(size.transformedValue("100").isNull());

    CGRectTransformer rect;
    EXPECT_EQ(rect.transformedValue("0,0;100,50"), Value::array({0.0, 0.0, 100.0, 50.0}));
    for (const char* nothing : {"0,0;100", "0,0", "0,0;1,1;2,2", ""})
        EXPECT_TRUE(rect.transformedValue(nothing).isNull()) << nothing;

    // Coordinates carry single precision only.
    EXPECT_EQ(point.transformedValue("0.1,0")[0].asReal(), double(0.1f));
}

TEST(ValueTransformers, PackedPointLists) {
    NSDataPointsTransformer points;
    // The last piece has one number only and is dropped. Three points of two 8-byte doubles
    // remain: 3 * 2 * 8 = 48 bytes.
    Value data = points.transformedValue("0,0;10,0;10,10;0");
    ASSERT_TRUE(data.isData());
    EXPECT_EQ(data.asData().size(), 48u);
    EXPECT_EQ(doublesOf(data), (std::vector<double>{0, 0, 10, 0, 10, 10}));
    // Text without a complete point gives empty data; null is kept for empty text and for values
    // that are not text.
    Value empty = points.transformedValue("abc");
    ASSERT_TRUE(empty.isData());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_TRUE(points.transformedValue("").isNull());
    EXPECT_TRUE(points.transformedValue(3).isNull());
}

TEST(ValueTransformers, IdentifierLists) {
    NSArrayStringIdsTransformer ids;
    // The empty piece between the commas becomes 0 and holds its position. Duplicates are kept
    // too.
    EXPECT_EQ(ids.transformedValue("1,2,,3"), Value::array({1, 2, 0, 3}));
    EXPECT_EQ(ids.transformedValue("7,7"), Value::array({7, 7}));
    EXPECT_TRUE(ids.transformedValue("").isNull());
    EXPECT_TRUE(ids.transformedValue(Value::array({1})).isNull());
}

TEST(ValueTransformers, ColourListsAndIndices) {
    ColorsTransformer colors;
    // Six digits get the alpha FF; eight digits bring their own alpha in front.
    EXPECT_EQ(wordsOf(colors.transformedValue("FF0000,80FFFFFF")),
              (std::vector<std::uint32_t>{0xFFFF0000u, 0x80FFFFFFu}));
    // A piece that is no colour keeps its place, so later indices do not shift.
    EXPECT_EQ(wordsOf(colors.transformedValue("#FF0000,F00,00FF00")),
              (std::vector<std::uint32_t>{0u, 0u, 0xFF00FF00u}));
    EXPECT_TRUE(colors.transformedValue("").isNull());

    ColorIndicesTransformer indices;
    EXPECT_EQ(indices.transformedValue("1,2,3,4").asInt(), (1 << 24) + (2 << 16) + (3 << 8) + 4);
    // Each part keeps its low eight bits: 300 - 256 = 44.
    EXPECT_EQ(indices.transformedValue("300,2,3,4").asInt() >> 24, 44);
    // The packed value stays positive in 64 bits; a sign-extended 32-bit result would read -1.
    EXPECT_EQ(indices.transformedValue("255,255,255,255").asInt(), 0xFFFFFFFFll);
    for (const Value& nothing : {Value("1,2,3"), Value("1,2,3,4,5"), Value(""), Value(1234)})
        EXPECT_TRUE(indices.transformedValue(nothing).isNull()) << nothing.description();

    UIColorTransformer color;
    EXPECT_EQ(color.transformedValue("3366CC").asInt(), 0xFF3366CCll);
    EXPECT_EQ(color.transformedValue("803366CC").asInt(), 0x803366CCll);
    for (const Value& nothing : {Value(""), Value(), Value(12)})
        EXPECT_TRUE(color.transformedValue(nothing).isNull()) << nothing.description();
}

TEST(ValueTransformers, DatesByVersion) {
    HVNSDateTransformer v4(4);
    double expected = utc(2014, 5, 21, 8, 0, 0);
    // Version 4 takes milliseconds and cuts them to whole seconds, so the extra 999 vanish.
    EXPECT_EQ(v4.transformedValue(std::int64_t(expected) * 1000 + 999).asDate().seconds, expected);
    EXPECT_TRUE(v4.transformedValue("2014-05-21T10:00:00+02:00").isNull());
    EXPECT_TRUE(v4.transformedValue(Value()).isNull());

    HVNSDateTransformer v3(3);
    // The offset is subtracted, with or without its colon: 10:00 at +02:00 and 03:00 at -0500 are
    // both 08:00 UTC.
    EXPECT_EQ(v3.transformedValue("2014-05-21T10:00:00+02:00").asDate().seconds, expected);
    EXPECT_EQ(v3.transformedValue("2014-05-21T10:00:00+0200").asDate().seconds, expected);
    EXPECT_EQ(v3.transformedValue("2014-05-21T03:00:00-0500").asDate().seconds, expected);
    for (const Value& nothing :
         {Value("2014-05-21"), Value("2014-05-21T10:00:00"), Value("2014-13-21T10:00:00+0200"),
          Value("garbage"), Value(""), Value(1400659200000)})
        EXPECT_TRUE(v3.transformedValue(nothing).isNull()) << nothing.description();

    // Any version but 4 reads texts.
    EXPECT_EQ(HVNSDateTransformer(5).transformedValue("2014-05-21T08:00:00+0000").asDate().seconds, expected);
}
