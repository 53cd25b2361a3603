// Reading of the PNGs that pictures and screens ship with most (8 bits a channel, RGB or RGBA, not
// interlaced), straight into an ARGB32 surface: the whole image inflated at once into the surface's own
// memory, where libpng inflates row by row and copies each row several times. Every other PNG, and any file
// this reader doubts, is left to cairo's reader, which then decides (a damaged file gives no image either
// way).
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct _cairo_surface cairo_surface_t;

namespace gfx::detail {

// The ARGB32 surface (premultiplied, as cairo reads it) of a plain PNG; null when the file is not one that
// this reader takes or not whole.
cairo_surface_t* decodePlainPng(const std::uint8_t* data, std::size_t size);
// Cairo's own reading of a PNG in memory, in the format cairo gives it (ARGB32, or RGB24 for an opaque one,
// whose unused byte cairo fills with 0xff); null when cairo reads no image. The fallback of every other PNG, and
// the reference the plain reader is held to.
cairo_surface_t* readPngWithCairo(const std::uint8_t* data, std::size_t size);

} // namespace gfx::detail
