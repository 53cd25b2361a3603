// The root screen of a single-event build: the launch image, full screen; it launches its event each time it
// comes on screen.
#pragma once

#include "Base/UI/HVViewController.h"
#include "Platform/UI/ViewController.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ui {
class ImageView;
}

// The launch image's name for the screen now: "-Portrait"/"-Landscape" on a pad, "-568h" on a 568-point high
// phone in portrait, else the configured name (HVAppConfig launchImage, "LaunchImage" when absent).
std::string HVLaunchImageName();
std::string HVLaunchImageName(const std::string& name, bool landscape, bool pad, double screenHeight);

// The launch image of the screen now, or one drawn with the application's name when none is shipped.
gfx::ImagePtr HVLaunchImage();
// The launch image of that name, or the one drawn with the application's name when none is shipped.
gfx::ImagePtr HVLaunchImage(const std::string& name);

class HVStandaloneViewController : public ui::ViewController, public HVScreenRoleProvider {
public:
    HVScreenRole screenRole() const override { return HVScreenRole::Standalone; }
    const std::optional<std::int64_t>& standaloneEventId() const { return eventId_; }
    void setStandaloneEventId(std::optional<std::int64_t> eventId) { eventId_ = eventId; }
    // What coming on screen calls (the application delegate's launchEventId).
    std::function<void(std::optional<std::int64_t>)> launchEvent;

    std::shared_ptr<ui::ImageView> imageView() const { return imageView_; }
    void updateBgImage();

    void loadView() override;
    void viewDidAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;
    void willAnimateRotationToInterfaceOrientation(ui::Orientation orientation, double duration) override;

private:
    std::optional<std::int64_t> eventId_;
    std::shared_ptr<ui::ImageView> imageView_;
};
