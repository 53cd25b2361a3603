// The file names of map tiles.
#pragma once

#include <string>
#include <string_view>

// "<base>_<scale x 1000>_<column>_<row>.<extension>", e.g. base_500_1_2.png for scale 0.5.
std::string tilePathForfilePath(std::string_view base, std::string_view extension, double scale,
                                unsigned long column, unsigned long row);
