// Compares a driver's screenshot with a reference picture of a test folder's golden/ directory.
#pragma once

#include "Platform/Graphics/Context.h"
#include "Platform/UI/Driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The reference faded to a fifth of its contrast, with the differing pixels in red.
inline void writeGoldenDifference(const gfx::Image& expected, const std::vector<gfx::Point>& off,
                                  const std::filesystem::path& path) {
    gfx::BitmapContext context({double(expected.pixelWidth()), double(expected.pixelHeight())});
    gfx::Rect all(0, 0, expected.pixelWidth(), expected.pixelHeight());
    context.drawImage(expected, all);
    context.setFillColor(gfx::Color::rgb(1, 1, 1, 0.8));
    context.fillRect(all);
    context.setFillColor(gfx::Color::rgb(1, 0, 0));
    for (gfx::Point p : off)
        context.fillRect({p.x, p.y, 1, 1});
    if (auto image = context.makeImage())
        image->writePNG(path.string());
}

// Compares the picture, written as <out>/<name>.png, with the expected one of the same size: every channel of
// at least 99.5% of the pixels within 10/255, as font rasterising differs slightly between library builds. On
// a mismatch a difference picture is written beside it, <name>.diff.png; the failure names both and
// `expectedName`.
inline ::testing::AssertionResult imageMatches(const gfx::Image& image, const gfx::ImagePtr& expected,
                                               const std::filesystem::path& out, const std::string& name,
                                               const std::string& expectedName) {
    std::filesystem::create_directories(out);
    image.writePNG((out / (name + ".png")).string());
    if (!expected || expected->pixelWidth() != image.pixelWidth() ||
        expected->pixelHeight() != image.pixelHeight())
        return ::testing::AssertionFailure() << "no picture of the same size at " << expectedName;
    std::vector<gfx::Point> off;
    long total = long(image.pixelWidth()) * image.pixelHeight();
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) {
            gfx::Color::RGBA a = image.pixel(x, y).rgba(), e = expected->pixel(x, y).rgba();
            if (std::max({std::abs(a.red - e.red), std::abs(a.green - e.green), std::abs(a.blue - e.blue),
                          std::abs(a.alpha - e.alpha)}) > 10 / 255.0)
                off.push_back({double(x), double(y)});
        }
    if (long(off.size()) * 1000 > total * 5) {
        std::filesystem::path difference = out / (name + ".diff.png");
        writeGoldenDifference(*expected, off, difference);
        return ::testing::AssertionFailure()
               << off.size() << " of " << total << " pixels differ from " << expectedName
               << "; the picture: " << (out / (name + ".png")) << ", the differences in red: " << difference;
    }
    return ::testing::AssertionSuccess();
}

// Compares the picture with <goldenFolder>/<name>.png as above. SARVIK_UPDATE_GOLDEN=1 writes the references
// instead. The picture is written under SARVIK_TEST_TMP/<outFolder>.
inline ::testing::AssertionResult imageMatchesGolden(const gfx::ImagePtr& image,
                                                     const std::filesystem::path& goldenFolder,
                                                     const std::string& outFolder, const std::string& name) {
    if (!image)
        return ::testing::AssertionFailure() << "no picture";
    const char* tmp = std::getenv("SARVIK_TEST_TMP");
    std::filesystem::path out = std::filesystem::path(tmp ? tmp : "/tmp") / outFolder;
    std::filesystem::path reference = goldenFolder / (name + ".png");
    if (std::getenv("SARVIK_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(out);
        image->writePNG((out / (name + ".png")).string());
        image->writePNG(reference.string());
        return ::testing::AssertionSuccess();
    }
    return imageMatches(*image, gfx::Image::fromFile(reference.string()), out, name, reference.string());
}

// The driver's screenshot, compared as above.
inline ::testing::AssertionResult screenMatchesGolden(ui::Driver& driver,
                                                      const std::filesystem::path& goldenFolder,
                                                      const std::string& outFolder, const std::string& name) {
    return imageMatchesGolden(driver.screenshot(), goldenFolder, outFolder, name);
}
