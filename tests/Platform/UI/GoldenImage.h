// Compares a driver's screenshot with a reference picture of a test folder's golden/ directory.
#pragma once

#include "Platform/UI/Driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

// Compares the picture with <goldenFolder>/<name>.png: every channel of at least 99.5% of the pixels within
// 10/255, as font rasterising differs slightly between library builds. SARVIK_UPDATE_GOLDEN=1 writes the
// references instead. The picture is also written under SARVIK_TEST_TMP/<outFolder>.
inline ::testing::AssertionResult imageMatchesGolden(const gfx::ImagePtr& image,
                                                     const std::filesystem::path& goldenFolder,
                                                     const std::string& outFolder, const std::string& name) {
    if (!image)
        return ::testing::AssertionFailure() << "no picture";
    const char* tmp = std::getenv("SARVIK_TEST_TMP");
    std::filesystem::path out = std::filesystem::path(tmp ? tmp : "/tmp") / outFolder;
    std::filesystem::create_directories(out);
    image->writePNG((out / (name + ".png")).string());
    std::filesystem::path reference = goldenFolder / (name + ".png");
    if (std::getenv("SARVIK_UPDATE_GOLDEN")) {
        image->writePNG(reference.string());
        return ::testing::AssertionSuccess();
    }
    gfx::ImagePtr expected = gfx::Image::fromFile(reference.string());
    if (!expected || expected->pixelWidth() != image->pixelWidth() ||
        expected->pixelHeight() != image->pixelHeight())
        return ::testing::AssertionFailure() << "no reference of the same size at " << reference;
    long off = 0, total = long(image->pixelWidth()) * image->pixelHeight();
    for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x) {
            gfx::Color::RGBA a = image->pixel(x, y).rgba(), e = expected->pixel(x, y).rgba();
            if (std::max({std::abs(a.red - e.red), std::abs(a.green - e.green), std::abs(a.blue - e.blue),
                          std::abs(a.alpha - e.alpha)}) > 10 / 255.0)
                ++off;
        }
    if (off * 1000 > total * 5)
        return ::testing::AssertionFailure() << off << " of " << total << " pixels differ from " << reference;
    return ::testing::AssertionSuccess();
}

// The driver's screenshot, compared as above.
inline ::testing::AssertionResult screenMatchesGolden(ui::Driver& driver,
                                                      const std::filesystem::path& goldenFolder,
                                                      const std::string& outFolder, const std::string& name) {
    return imageMatchesGolden(driver.screenshot(), goldenFolder, outFolder, name);
}
