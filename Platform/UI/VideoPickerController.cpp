#include "Platform/UI/VideoPickerController.h"

#include "Platform/Device/AudioPlayer.h"
#include "Platform/Device/VideoAsset.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/ImageOps.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ScrollView.h"

#include <algorithm>
#include <filesystem>

namespace ui {

namespace {

constexpr double Tile = 100, Gap = 6, Caption = 18;
constexpr std::size_t MostVideos = 100;
// How often the player looks for the next picture.
constexpr double FrameInterval = 1.0 / 30;

bool isVideo(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    for (const char* known : {".mov", ".mp4", ".m4v", ".mkv", ".webm", ".avi", ".3gp"})
        if (extension == known)
            return true;
    return false;
}

std::vector<std::filesystem::path> videosIn(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && isVideo(entry.path()))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (files.size() > MostVideos)
        files.resize(MostVideos);
    return files;
}

class VideoLibraryScreen : public ViewController {
public:
    explicit VideoLibraryScreen(std::weak_ptr<VideoPickerController> picker) : picker_(std::move(picker)) {}

    void viewDidLoad() override {
        auto picker = picker_.lock();
        auto root = view();
        root->setBackgroundColor(Color::white());
        auto grid = std::make_shared<ScrollView>(root->bounds());
        grid->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        root->addSubview(grid);
        auto files = videosIn(picker->libraryFolder());
        int columns = std::max(1, int((root->bounds().width() - Gap) / (Tile + Gap)));
        double top = 64 + Gap, step = Tile + Caption + Gap;
        std::size_t placed = 0;
        for (const auto& file : files) {
            auto asset = device::VideoAsset::open(file.string(), nullptr);
            auto first = asset ? asset->imageAtTime(0) : nullptr;
            if (!first)
                continue;
            double x = Gap + double(placed % std::size_t(columns)) * (Tile + Gap);
            double y = top + double(placed / std::size_t(columns)) * step;
            auto tile = Button::make(ButtonType::Custom);
            tile->setImage(gfx::resizedToFill(first, {Tile, Tile}));
            tile->setFrame({x, y, Tile, Tile});
            tile->setAccessibilityLabel(file.filename().string());
            std::weak_ptr<VideoPickerController> weak = picker_;
            std::string address = device::VideoAsset::addressForPath(file.string());
            tile->addTarget(this, [weak, address](Control&) {
                if (auto picker = weak.lock())
                    picker->pick(address);
            }, ControlEventTouchUpInside);
            grid->addSubview(tile);
            auto name = std::make_shared<Label>(Rect{x, y + Tile, Tile, Caption});
            name->setText(file.stem().string());
            name->setFont(gfx::Font::system(11));
            name->setTextAlignment(gfx::TextAlignment::Center);
            grid->addSubview(name);
            ++placed;
        }
        if (placed == 0) {
            auto empty = std::make_shared<Label>(Rect{0, 100, root->bounds().width(), 30});
            empty->setText("No Videos");
            empty->setTextAlignment(gfx::TextAlignment::Center);
            empty->setTextColor(Color::grey(0.5));
            grid->addSubview(empty);
        }
        grid->setContentSize({root->bounds().width(), top + std::ceil(double(placed) / columns) * step});
    }

private:
    std::weak_ptr<VideoPickerController> picker_;
};

} // namespace

VideoPickerController::VideoPickerController(Completion completion)
    : completion_(std::move(completion)), libraryFolder_(fnd::videosDirectory()) {}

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

bool VideoPickerController::isLibraryAvailable() {
    std::error_code error;
    return std::filesystem::is_directory(fnd::videosDirectory(), error);
}

void VideoPickerController::pick(const std::string& address) {
    if (completion_)
        completion_(*this, address);
}

void VideoPickerController::cancel() {
    dismissViewController(true);
}

// MARK: Movie player

struct MoviePlayerViewController::Playback {
    std::unique_ptr<device::VideoAsset> asset;
    std::shared_ptr<device::AudioPlayer> sound;
    std::shared_ptr<ImageView> picture;
    std::shared_ptr<fnd::Timer> timer;
    gfx::ImagePtr next;
    double nextTime = 0;
    double startClock = 0;
    bool playing = false;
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
    auto doneButton = Button::make(ButtonType::Custom);
    doneButton->setTitle("Done");
    doneButton->setTitleColor(Color::white());
    doneButton->setBackgroundColor(Color::rgb(0.2, 0.2, 0.2, 0.8));
    doneButton->setFrame({8, 28, 70, 32});
    doneButton->setAccessibilityLabel("Done");
    auto weak = std::weak_ptr<MoviePlayerViewController>(
        std::static_pointer_cast<MoviePlayerViewController>(shared_from_this()));
    doneButton->addTarget(this, [weak](Control&) {
        if (auto self = weak.lock())
            self->done();
    }, ControlEventTouchUpInside);
    root->addSubview(doneButton);
    std::string error;
    playback_->asset = device::VideoAsset::open(address_, &error);
    if (!playback_->asset)
        return;
    playback_->picture->setImage(playback_->asset->imageAtTime(0));
    // The sound of the same file, when it has one.
    playback_->sound = device::AudioPlayer::create(playback_->asset->path(), nullptr);
}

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
    p.startClock = fnd::Clock::current()->now();
    if (p.sound)
        p.sound->play();
    auto weak = std::weak_ptr<MoviePlayerViewController>(
        std::static_pointer_cast<MoviePlayerViewController>(shared_from_this()));
    p.timer = fnd::RunLoop::main().addTimer(FrameInterval, true, [weak](fnd::Timer&) {
        if (auto self = weak.lock())
            self->tick();
    });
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
    if (!p.next) {
        p.ended = true;
        stop();
    }
}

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
