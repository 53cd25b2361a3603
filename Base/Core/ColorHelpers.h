// Colours written as hexadecimal texts by the server ("RRGGBB", "AARRGGBB", lists joined by ",").
#pragma once

#include "Platform/Graphics/Color.h"

#include <cstdint>
#include <string_view>

// The ARGB value of a colour text: 6 characters get alpha 0xFF, 7 or 8 are taken as scanned, any other
// length gives 0 and a log line. Scanning skips leading white space, accepts "0x" and stops at the first
// non-hexadecimal character.
std::uint32_t colorARGB(std::string_view text);
gfx::Color color(std::string_view text);

// Of a list joined by ",", elements untrimmed: the first, the last and the mean colour.
gfx::Color colorStart(std::string_view list);
gfx::Color colorEnd(std::string_view list);
gfx::Color colorMiddle(std::string_view list);
