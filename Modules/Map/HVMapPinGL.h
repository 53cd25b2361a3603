// The sprite of one pin: a speech bubble that blinks between two images, its tip on the pin's place, with
// two white title lines that scroll in a 150-point window when they are longer.
#pragma once

#include "Modules/Map/HVSprite3DGL.h"

#include <cstdint>
#include <memory>

class HVFontGL;
class HVImageGL;
class HVMapPin;
class HVTextGL;

class HVMapPinGL : public HVSprite3DGL {
public:
    // At the pin's position raised to z; the bubble as wide as the longer title needs (at most 160).
    HVMapPinGL(std::shared_ptr<HVMapPin> pin, double z, std::shared_ptr<HVFontGL> font);
    ~HVMapPinGL() override;

    // One display tick of blinking and scrolling; true when the pin must be drawn again. A pin blinks a few
    // times to be seen and then rests on its first image: a map where nothing else moves draws nothing.
    bool update();
    void draw() override;
    // The bubble's rectangle as last projected (the hidden flag is not consulted).
    bool containsPoint(gfx::Point point) const override;

    const std::shared_ptr<HVMapPin>& pin() const { return pin_; }
    const std::shared_ptr<HVImageGL>& image1() const { return image1_; }
    const std::shared_ptr<HVImageGL>& image2() const { return image2_; }
    const std::shared_ptr<HVTextGL>& title1() const { return title1_; }
    const std::shared_ptr<HVTextGL>& title2() const { return title2_; }
    const gfx::Rect& rectTitle1() const { return rectTitle1_; }
    const gfx::Rect& rectTitle2() const { return rectTitle2_; }
    std::uint64_t imageFrameCount() const { return imageFrameCount_; }
    std::uint64_t titleFrameCount() const { return titleFrameCount_; }

    // Titles wider than this scroll in a window of this width.
    static constexpr double kTitleWindow = 150;
    // Changes of image before the bubble rests (an even number: it ends on its first image).
    static constexpr int kImageChanges = 6;

private:
    gfx::Point screenPoint() const;

    std::shared_ptr<HVMapPin> pin_;
    std::shared_ptr<HVImageGL> image1_, image2_;
    std::shared_ptr<HVTextGL> title1_, title2_;
    std::uint64_t imageFrameCount_ = 0, titleFrameCount_ = 0;
    int imageChangesLeft_ = kImageChanges;
    gfx::Rect rectTitle1_, rectTitle2_;
};
