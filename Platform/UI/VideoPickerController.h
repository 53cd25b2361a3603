// The video library: the videos of the user's Videos folder in a grid of their first frames. A tap hands
// the video's address ("file:///...") to the screen that asked; the picker stays shown until that screen
// dismisses it. "Cancel" dismisses it.
#pragma once

#include "Platform/UI/NavigationController.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class VideoPickerController : public NavigationController {
public:
    using Completion = std::function<void(VideoPickerController& picker, const std::string& address)>;

    static std::shared_ptr<VideoPickerController> make(Completion completion);
    explicit VideoPickerController(Completion completion);

    // The folder shown (the user's Videos folder unless set before the picker is shown).
    const std::string& libraryFolder() const { return libraryFolder_; }
    void setLibraryFolder(std::string folder) { libraryFolder_ = std::move(folder); }
    // Whether the library holds any video kind of file at all.
    static bool isLibraryAvailable();

    void pick(const std::string& address);
    void cancel();

private:
    Completion completion_;
    std::string libraryFolder_;
};

// The full-screen movie player: the video's pictures in step with the Clock, its sound through the audio
// player, and "Done", which dismisses it. It starts playing when shown and stops on its last picture.
class MoviePlayerViewController : public ViewController {
public:
    explicit MoviePlayerViewController(std::string address);
    ~MoviePlayerViewController() override;

    const std::string& address() const { return address_; }
    bool isPlaying() const;
    double currentTime() const;
    // Pictures shown since it started.
    std::size_t shownFrames() const { return shown_; }

    void play();
    void stop();
    void done();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    struct Playback;

private:
    void tick();

    std::string address_;
    std::unique_ptr<Playback> playback_;
    std::size_t shown_ = 0;
};

} // namespace ui
