// Compares a picture with a reference PNG under tests/Platform/UI/golden (SARVIK_UPDATE_GOLDEN=1 rewrites
// it).
#pragma once

#include "GoldenImage.h"

namespace testgolden {

inline ::testing::AssertionResult matches(const gfx::ImagePtr& image, const std::string& name) {
    return imageMatchesGolden(image, std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Platform/UI/golden",
                              "golden", name);
}

} // namespace testgolden
