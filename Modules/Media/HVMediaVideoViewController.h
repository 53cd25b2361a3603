// A video the event publishes as a link to a video service, in a web screen: a YouTube link becomes a small
// page with the embedded player, Dailymotion and Vimeo links load as they are, anything else shows as text.
// The open-in-browser option opens the original link.
#pragma once

#include "Base/UI/HVWebViewController.h"

#include <memory>
#include <string>

class HVMediaVideoViewController : public HVWebViewController {
public:
    HVMediaVideoViewController();

    std::shared_ptr<HVModule> mediaModule() const { return mediaModule_; }
    // The link as the caller gave it, kept when the player page replaces it.
    const std::string& originalPath() const { return originalPath_; }
    // Whether the page fills the screen (Vimeo) rather than a centred 320 x 320 view that does not scroll.
    bool fillsScreen() const { return fills_; }

    void viewDidLoad() override;
    void openInSafari() override;

private:
    std::shared_ptr<HVModule> mediaModule_;
    std::string originalPath_;
    bool fills_ = false;
};
