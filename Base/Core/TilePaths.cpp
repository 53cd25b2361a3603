#include "Base/Core/TilePaths.h"

#include <fmt/format.h>

std::string tilePathForfilePath(std::string_view base, std::string_view extension, double scale,
                                unsigned long column, unsigned long row) {
    // Truncated towards zero like an unsigned conversion; a negative or absurd scale must not be undefined.
    double thousandths = scale * 1000;
    unsigned long code = thousandths > 0 && thousandths < 1e18 ? static_cast<unsigned long>(thousandths) : 0;
    return fmt::format("{}_{}_{}_{}.{}", base, code, column, row, extension);
}
