/*
 * Lets the user choose a video from a folder and plays one full screen. The picker is a navigation
 * controller around a grid screen: a tapped tile passes its address to the picker, which hands it
 * to the completion. The player opens the address for a still first picture, then reopens it to
 * read pictures in order, and a repeating timer shows those that have come due by the clock.
 * Playing ends through one stop method, whether the movie runs out, the screen goes away or the
 * user is done.
 */
#include "Platform/UI/VideoPickerController.h"
#include "Platform/Foundation/Weak.h"

#include "Platform/Device/AudioPlayer.h"
#include "Platform/Device/VideoAsset.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/ImageOps.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/MediaLibraryGrid.h"

#include <algorithm>
#include <filesystem>

namespace ui {

namespace {

constexpr std::size_t MostVideos = 100;
// How often the player looks for the next picture.
constexpr double PickerFrameInterval = 1.0 / 30;

class VideoLibraryScreen : public ViewController {
public:
    explicit VideoLibraryScreen(std::weak_ptr<VideoPickerController> picker) : picker_(std::move(picker)) {}

    void viewDidLoad() override {
        auto picker = picker_.lock();
        view()->setBackgroundColor(Color::white());
        // The folder is read once, when the view loads, so a later setLibraryFolder does not
        // change this grid.
        auto files = mediaFilesIn(picker->libraryFolder(),
                                  {".mov", ".mp4", ".m4v", ".mkv", ".webm", ".avi", ".3gp"}, MostVideos);
        // Weak, because the tiles live inside the picker's own views and a strong reference from
        // them would keep the picker alive for good.
        std::weak_ptr<VideoPickerController> weak = picker_;
        fillMediaGrid(*this, files, {.tile = 100, .gap = 6, .caption = 18, .emptyText = "No Videos"},
                      [weak](const std::filesystem::path& file) -> std::optional<MediaGridTile> {
                          auto asset = device::VideoAsset::open(file.string(), nullptr);
                          auto first = asset ? asset->imageAtTime(0) : nullptr;
                          // A file that cannot be opened, or that has no first picture, yields no
                          // tile.
                          if (!first)
                              return std::nullopt;
                          std::string address = device::VideoAsset::addressForPath(file.string());
                          return MediaGridTile{first, file.stem().string(), [weak, address] {
                                                   if (auto picker = weak.lock())
                                                       picker->pick(address);
                                               }};
                      });
    }

private:
    std::weak_ptr<VideoPickerController> picker_;
};

} // namespace

VideoPickerController::VideoPickerController(Completion completion)
    : completion_(std::move(completion)), libraryFolder_(fnd::videosDirectory()) {}

// The picker must have a shared owner before the screen and the Cancel button can refer to it
// weakly, so this work is done here and not in the constructor.
std::shared_ptr<VideoPickerController> VideoPickerController::make(Completion completion) {
    auto picker = std::make_shared<VideoPickerController>(std::move(completion));
    auto library = std::make_shared<VideoLibraryScreen>(picker);
    library->setTitle("Videos");
    std::weak_ptr<VideoPickerController> weak = picker;
    library->navigationItem().setLeftBarButtonItem(
        BarButtonItem::make(BarButtonSystemItem::Cancel, [weak](BarButtonItem&) {
            if (auto self = weak.lock())
                self->cancel();
        }));
    picker->setViewControllers({library}, false);
    return picker;
}

// Asks only whether the folder exists. The error_code form makes a failed lookup answer false
// instead of throwing.
bool VideoPickerController::isLibraryAvailable() {
    std::error_code error;
    return std::filesystem::is_directory(fnd::videosDirectory(), error);
}

// Does not dismiss the picker; that is left to the completion, which receives the picker for it.
void VideoPickerController::pick(const std::string& address) {
    if (completion_)
        completion_(*this, address);
}

// Leaves without calling the completion.
void VideoPickerController::cancel() {
    dismissViewController(true);
}

// MARK: Movie player

struct MoviePlayerViewController::Playback {
    // Null when the video could not be opened, which play() takes as nothing to do.
    std::unique_ptr<device::VideoAsset> asset;
    std::shared_ptr<device::AudioPlayer> sound;
    std::shared_ptr<ImageView> picture;
    std::shared_ptr<fnd::Timer> timer;
    // The picture read ahead but not yet due, with its time from the start in nextTime. Null once
    // the pictures have run out.
    gfx::ImagePtr next;
    double nextTime = 0;
    // The clock reading that stands for time zero of the movie.
    double startClock = 0;
    bool playing = false;
    // Set when the last picture has been shown. Nothing clears it, so a finished movie does not
    // start again.
    bool ended = false;
};

MoviePlayerViewController::MoviePlayerViewController(std::string address)
    : address_(std::move(address)), playback_(std::make_unique<Playback>()) {}

MoviePlayerViewController::~MoviePlayerViewController() {
    stop();
}

void MoviePlayerViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(Color::black());
    Rect b = root->bounds();
    playback_->picture = std::make_shared<ImageView>(b);
    playback_->picture->setContentMode(ContentMode::ScaleAspectFit);
    playback_->picture->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    playback_->picture->setAccessibilityLabel("movie");
    root->addSubview(playback_->picture);
    // Added after the picture, so it lies above it, and before the video is opened, so the user
    // can leave even when opening fails.
    auto doneButton = Button::make(ButtonType::Custom);
    doneButton->setTitle("Done");
    doneButton->setTitleColor(Color::white());
    doneButton->setBackgroundColor(Color::rgb(0.2, 0.2, 0.2, 0.8));
    doneButton->setFrame({8, 28, 70, 32});
    doneButton->setAccessibilityLabel("Done");
    doneButton->addTarget(this,
                          fnd::bindWeak(this, [](MoviePlayerViewController& self, Control&) { self.done(); }),
                          ControlEventTouchUpInside);
    root->addSubview(doneButton);
    std::string error;
    playback_->asset = device::VideoAsset::open(address_, &error);
    if (!playback_->asset)
        return;
    playback_->picture->setImage(playback_->asset->imageAtTime(0));
    // The sound of the same file, when it has one.
    playback_->sound = device::AudioPlayer::create(playback_->asset->path(), nullptr);
}

// Coming back to a stopped movie starts it from the beginning; coming back to a finished one
// leaves its last picture.
void MoviePlayerViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    play();
}

void MoviePlayerViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    stop();
}

bool MoviePlayerViewController::isPlaying() const {
    return playback_->playing;
}

// While playing this is the clock's distance from the start, not the time of the picture shown.
// Otherwise it is the last time read from the asset, 0 before the first play.
double MoviePlayerViewController::currentTime() const {
    return playback_->playing ? fnd::Clock::current()->now() - playback_->startClock : playback_->nextTime;
}

void MoviePlayerViewController::play() {
    auto& p = *playback_;
    if (p.playing || !p.asset || p.ended)
        return;
    // From the start, its pictures read in order.
    p.asset = device::VideoAsset::open(address_, nullptr);
    if (!p.asset)
        return;
    p.next = p.asset->nextImage(&p.nextTime);
    p.playing = true;
    // Taken after the first picture has been read, so opening and decoding do not count as playing
    // time.
    p.startClock = fnd::Clock::current()->now();
    if (p.sound)
        p.sound->play();
    // The timer holds the controller weakly, so a running movie does not keep a closed screen
    // alive.
    p.timer = fnd::RunLoop::main().addTimer(
        PickerFrameInterval, true,
        fnd::bindWeak(this, [](MoviePlayerViewController& self, fnd::Timer&) { self.tick(); }));
    // Shows the picture at time 0 without waiting for the timer. It runs after the timer is
    // stored, so that a movie ending right here also stops the timer.
    tick();
}

void MoviePlayerViewController::tick() {
    auto& p = *playback_;
    if (!p.playing)
        return;
    double now = fnd::Clock::current()->now() - p.startClock;
    gfx::ImagePtr show;
    // The newest picture due; those passed over are dropped, as a late player drops frames.
    while (p.next && p.nextTime <= now) {
        show = p.next;
        p.next = p.asset->nextImage(&p.nextTime);
    }
    if (show) {
        p.picture->setImage(show);
        ++shown_;
    }
    // Nothing is left to wait for. The picture view keeps the last picture, while stop() ends the
    // timer and the sound.
    if (!p.next) {
        p.ended = true;
        stop();
    }
}

// May be called again at no cost: done(), the disappearing screen and the destructor can all reach
// it for the same movie.
void MoviePlayerViewController::stop() {
    auto& p = *playback_;
    if (!p.playing)
        return;
    p.playing = false;
    if (p.timer)
        p.timer->invalidate();
    p.timer.reset();
    if (p.sound)
        p.sound->stop();
}

void MoviePlayerViewController::done() {
    stop();
    dismissViewController(true);
}

} // namespace ui
