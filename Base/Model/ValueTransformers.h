// Value transformers: turn the server's texts and numbers into the typed values of entity attributes.
//
// A transformer gives a null Value for what it cannot convert; the key mapper then clears the attribute.
// Results: points, sizes and rectangles are arrays of reals ([x, y], [w, h], [x, y, w, h]); point lists
// and colour lists are packed little-endian data; identifier lists are arrays of integers; colour indices
// are one integer holding four 8-bit indices; dates are Dates.
#pragma once

#include "Platform/Foundation/Forward.h"

#include <memory>

class ValueTransformer {
public:
    virtual ~ValueTransformer() = default;
    virtual fnd::Value transformedValue(const fnd::Value& value) const = 0;
};

// "x,y" -> [x, y]
class CGPointTransformer final : public ValueTransformer {
public:
    fnd::Value transformedValue(const fnd::Value& value) const override;
};

// "w,h" -> [w, h]
class CGSizeTransformer final : public ValueTransformer {
public:
    fnd::Value transformedValue(const fnd::Value& value) const override;
};

// "x,y;w,h" -> [x, y, w, h]
class CGRectTransformer final : public ValueTransformer {
public:
    fnd::Value transformedValue(const fnd::Value& value) const override;
};

// "x,y;x,y;..." -> 16 bytes a point (x then y, 64-bit floats); malformed pairs are left out.
class NSDataPointsTransformer final : public ValueTransformer {
public:
    fnd::Value transformedValue(const fnd::Value& value) const override;
};

// "1,2,3" -> [1, 2, 3]
class NSArrayStringIdsTransformer final : public ValueTransformer {
public:
    fnd::Value transformedValue(const fnd::Value& value) const override;
};

// "RRGGBB,AARRGGBB,..." -> 4 bytes a colour (0xAARRGGBB words); a piece that is no colour keeps its place as
// 0.
class ColorsTransformer final : public ValueTransformer {
public:
    fnd::Value transformedValue(const fnd::Value& value) const override;
};

// "RRGGBB" or "AARRGGBB" -> the colour as one 0xAARRGGBB integer. No parser uses it.
class UIColorTransformer final : public ValueTransformer {
public:
    fnd::Value transformedValue(const fnd::Value& value) const override;
};

// "a,b,c,d" -> a << 24 | b << 16 | c << 8 | d, each index taken modulo 256.
class ColorIndicesTransformer final : public ValueTransformer {
public:
    fnd::Value transformedValue(const fnd::Value& value) const override;
};

// Version 4: milliseconds since 1970 (a number); other versions: "2014-05-21T09:30:00+02:00" or "+0200".
class HVNSDateTransformer final : public ValueTransformer {
public:
    explicit HVNSDateTransformer(unsigned version) : version_(version) {}
    unsigned version() const { return version_; }
    void setVersion(unsigned version) { version_ = version; }
    fnd::Value transformedValue(const fnd::Value& value) const override;

private:
    unsigned version_;
};

namespace transformers {

// Shared, immutable instances for option tables.
std::shared_ptr<const ValueTransformer> point();
std::shared_ptr<const ValueTransformer> size();
std::shared_ptr<const ValueTransformer> rect();
std::shared_ptr<const ValueTransformer> points();
std::shared_ptr<const ValueTransformer> stringIds();
std::shared_ptr<const ValueTransformer> colors();
std::shared_ptr<const ValueTransformer> colorIndices();
std::shared_ptr<const ValueTransformer> date(unsigned version);

} // namespace transformers
