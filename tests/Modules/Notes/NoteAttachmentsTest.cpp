/*
 * Drives the note screen by taps and waits, and checks what recording a sound, adding a photo and
 * adding a video leave behind: the objects on the note, the files in its folder, the statistic
 * sent and the state of the controls. The fixture first points the process-wide directories and
 * devices at test ones, then a test opens the screen, and TearDown puts the directories and
 * simulated devices back. Views are looked up by accessibility label inside one row or the
 * recorder, because rows reuse labels such as "note-file-1". Time passed in a wait counts towards
 * recordings and playback, so many expected numbers are sums of the waits before them. The last
 * test compares whole screens with stored images.
 */
#include "Base/Core/HVAppConfig.h"
#include "Base/Model/HVMedium.h"
#include "Base/Model/HVNoteVideo.h"
#include "Base/UI/HVMediaPicturesViewController.h"
#include "Modules/Notes/HVAudioRecorderView.h"
#include "Platform/Device/AudioFileDecoder.h"
#include "Platform/Device/AudioPlayer.h"
#include "Platform/Device/AudioSession.h"
#include "Platform/Device/CaptureDevice.h"
#include "Platform/Device/Microphone.h"
#include "Platform/Device/SimulatedCamera.h"
#include "Platform/Device/VideoAsset.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/PhotoPickerController.h"
#include "Platform/UI/VideoPickerController.h"
#include "Platform/UI/Window.h"
#include "tests/Modules/Notes/NoteFixtures.h"
#include "tests/Platform/Device/VideoClips.h"
#include "tests/Platform/UI/GoldenImage.h"
#include "tests/Platform/UI/ScreenAtRest.h"
#include "tests/Platform/UI/ShownAlerts.h"

#include <regex>

namespace {

// A view under `root` by its accessibility label.
ui::ViewPtr findIn(const ui::ViewPtr& root, const std::string& label) {
    // A null root counts as "not found", so a caller can pass on a view that may be missing.
    if (!root)
        return nullptr;
    // Depth first, the root before its children: with a repeated label the first match in subview
    // order wins, so the choice of root decides which row is meant.
    if (root->accessibilityLabel() == label)
        return root;
    for (const auto& child : root->subviews())
        if (auto found = findIn(child, label))
            return found;
    return nullptr;
}

// The error code makes a folder that does not exist give an empty list instead of an exception. A
// check for "no files" therefore passes both when the folder was never created and when it is
// empty.
std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order. After sorting, "x.jpg" comes before
    // "x_thumbnail.jpg", since '.' is less than '_'; the photo test relies on that order.
    std::sort(names.begin(), names.end());
    return names;
}

// Goes by the first three bytes, not the extension. The bytes are unsigned because a signed char
// holding 0xFF would compare as -1 and never match. A missing or shorter file leaves zeros in the
// buffer and gives false.
bool isJpeg(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[3] = {};
    in.read(reinterpret_cast<char*>(head), 3);
    return head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// A PNG starts with one non-text byte followed by the letters "PNG", hence the compare from the
// second byte. The extension says nothing here: video thumbnails are PNG data under a .mov name.
bool isPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, 8);
    return std::string(head + 1, 3) == "PNG";
}

class NoteAttachmentsTest : public NoteFixtureTest {
protected:
    void SetUp() override {
        // The base goes first; the lines after it build on its folder and services.
        NoteFixtureTest::SetUp();
        fnd::setDocumentsDirectory((folder / "Documents").string());
        // The configuration is read from the source tree's Info.plist, so the tests do not depend
        // on the working directory.
        HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(std::string(SARVIK_SOURCE_DIR "/Resources/Info.plist")));
        std::filesystem::create_directories(folder / "Pictures");
        std::filesystem::create_directories(folder / "Videos");
        fnd::setPicturesDirectory((folder / "Pictures").string());
        fnd::setVideosDirectory((folder / "Videos").string());
        device::Microphone::setSimulated(std::make_shared<device::SimulatedMicrophone>());
        device::AudioPlayer::setUsesSilentOutput(true);
        // A null value clears the stored answer, so a refusal stored by one test cannot decide the
        // next one.
        fnd::UserDefaults::standard().setObject(fnd::Value(), device::AudioSession::RecordPermissionKey);
        // The folder in which the tests expect the screen to write its files. It is only named
        // here, not created, and eventId() must hold a value because it is dereferenced.
        noteFolder = folder / "Documents" / "Sarvik" / std::to_string(*services->eventId());
    }
    // GoogleTest runs this even after an ASSERT has left the test early, so the process-wide
    // settings do not leak into other tests. The camera is reset for every test although only one
    // installs it. The base comes last, mirroring SetUp.
    void TearDown() override {
        device::Microphone::setSimulated(nullptr);
        device::CaptureDevices::setSimulatedCamera(nullptr);
        fnd::setPicturesDirectory("");
        fnd::setVideosDirectory("");
        fnd::setDocumentsDirectory("");
        HVAppConfig::setCurrent(nullptr);
        NoteFixtureTest::TearDown();
    }

    // Taps a view found under `root` by its label.
    bool tapIn(const ui::ViewPtr& root, const std::string& label) {
        // False means only that the label was not found. True says the tap was sent to the middle
        // of the view, not that the view reacted, so callers check the effect themselves.
        auto view = findIn(root, label);
        if (!view)
            return false;
        driver.tap(driver.screenCenter(*view));
        // This half second is part of the tests' arithmetic: a sound started by tapIn has already
        // played about 0.5 s when it returns. Changing it shifts the expected slider and player
        // positions below.
        driver.wait(0.5);
        return true;
    }
    // The permission's answer comes from another thread: the screen waits for it on the main loop.
    bool waitFor(const std::function<bool()>& done) { return untilDone(driver, done); }
    // Starts a recording from the sounds row's button, as the visitor does.
    bool startRecording(HVNoteViewController& screen) {
        if (!tapIn(screen.soundsCell(), "microphone"))
            return false;
        // The tap alone does not mean that recording runs, as the permission has to be answered
        // first. A recorder that is not there counts as "not yet".
        return waitFor([&] {
            auto recorder = screen.recorderView();
            return recorder && recorder->state() == HVAudioRecorderView::State::Recording;
        });
    }
    // Makes one complete recording and leaves the recorder showing. Null means that recording
    // never began. The sound can last slightly longer than asked, because recording starts
    // somewhere within the wait for it; callers compare lengths with a tolerance.
    std::shared_ptr<HVNoteSound> record(HVNoteViewController& screen, double seconds) {
        if (!startRecording(screen))
            return nullptr;
        driver.wait(seconds);
        auto recorder = screen.recorderView();
        // Taken while the recording still runs, so it is surely the sound being recorded.
        auto sound = recorder->currentSound();
        // EXPECT and not ASSERT: a fatal assertion returns without a value and does not compile in
        // a function that returns one.
        EXPECT_TRUE(tapIn(recorder, "recorder-record"));
        return sound;
    }
    std::filesystem::path noteFolder;
};

} // namespace

TEST(AudioRecorderViewTest, TheElapsedTimeShowsMinutesWithinTheHour) {
    // Fractions are cut off, not rounded: 75.9 gives 01:15, and 3599.99 stays 59:59. Whole hours
    // are dropped: 3700 is 3600 + 100, which gives 01:40.
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00"}, {75.9, "01:15"}, {125, "02:05"}, {3599.99, "59:59"}, {3600, "00:00"}, {3700, "01:40"}};
    for (const auto& c : cases)
        EXPECT_EQ(HVAudioRecorderView::stringFromTimeInterval(c.seconds), c.text) << c.seconds;
    auto settings = HVAudioRecorderView::recordingSettings();
    // The identifier has four characters, so the blank at the end counts.
    EXPECT_EQ(settings.formatID, "aac ");
    EXPECT_EQ(settings.sampleRate, 44100);
    EXPECT_EQ(settings.channels, 1);
    EXPECT_EQ(settings.encoderBitRate, 128000);
    EXPECT_EQ(settings.encoderQuality, 127);
    // The limit is exactly where the text above starts again at 00:00, so each whole second before
    // it has a text of its own.
    EXPECT_EQ(HVAudioRecorderView::LongestRecording, 3600);
}

// Takes one sound through Recording, Idle, Playing, Paused, Playing and Idle again, checking the
// controls at each stop. The steps build on each other: the 75.9 s recorded here are the base of
// the later file, slider and end-of-play checks.
TEST_F(NoteAttachmentsTest, RecordingThenPlayingASoundGoesThroughTheRecordersStates) {
    auto note = exhibitorNote();
    auto screen = openExhibitorNote(note);
    auto recorder = screen->recorderView();
    // The recorder exists as soon as the screen is open and is merely hidden, so the pointer can
    // be taken before recording starts.
    ASSERT_TRUE(recorder);
    EXPECT_TRUE(recorder->isHidden());
    ASSERT_TRUE(startRecording(*screen));
    // Recording: the row shows the recorder, only the stop button works, the elapsed time shows.
    EXPECT_FALSE(recorder->isHidden());
    EXPECT_FALSE(recorder->previousButton()->isEnabled());
    EXPECT_FALSE(recorder->playButton()->isEnabled());
    EXPECT_FALSE(recorder->nextButton()->isEnabled());
    EXPECT_TRUE(recorder->recordButton()->isEnabled());
    EXPECT_EQ(recorder->recordButton()->imageForState(ui::ControlStateNormal), recorder->stopImage());
    EXPECT_TRUE(recorder->progressSlider()->isHidden());
    EXPECT_FALSE(recorder->progressLabel()->isHidden());
    EXPECT_EQ(recorder->recorder()->settings(), HVAudioRecorderView::recordingSettings());
    EXPECT_EQ(device::AudioSession::shared().category(), device::AudioCategory::PlayAndRecord);
    EXPECT_TRUE(device::AudioSession::shared().isActive());
    // The recording started during the last step of the wait for it: 75.9 s recorded in all.
    driver.wait(75.9 - recorder->recorder()->currentTime());
    // 75.9 s is one minute and 15.9 s, with the fraction cut off.
    EXPECT_EQ(recorder->progressLabel()->text(), "01:15");

    auto sound = recorder->currentSound();
    ASSERT_TRUE(tapIn(recorder, "recorder-record"));
    // Idle: the duration stored, the tile made, the statistic sent.
    EXPECT_EQ(recorder->state(), HVAudioRecorderView::State::Idle);
    EXPECT_EQ(sound->duration(), "01:15");
    EXPECT_FALSE(device::AudioSession::shared().isActive());
    EXPECT_TRUE(recorder->playButton()->isEnabled());
    // Once stopped, the recorder offers no second recording; the next one starts from the row's
    // microphone button, as startRecording does.
    EXPECT_FALSE(recorder->recordButton()->isEnabled());
    EXPECT_EQ(recorder->recordButton()->imageForState(ui::ControlStateNormal), recorder->recordImage());
    EXPECT_FALSE(recorder->previousButton()->isEnabled()); // one recording: nowhere to step
    EXPECT_FALSE(recorder->nextButton()->isEnabled());
    EXPECT_FALSE(recorder->progressSlider()->isHidden());
    EXPECT_EQ(screen->soundsCell()->files(), (std::vector<std::shared_ptr<HVNoteFile>>{sound}));
    // The literal is split because a hex escape takes in every hex digit that follows: written
    // together, "\x1e3" would be read as one escape and not as the separator followed by a 3.
    EXPECT_EQ(services->take("stat NOTEA"), std::vector<std::string>{"stat NOTEA exhibitor\x1e" "3"});
    EXPECT_EQ(note->toManyCount("sounds"), 1u);

    // The file: mono AAC at 44.1 kHz, read back through FFmpeg's CAF demuxer, as long as the time recorded.
    std::smatch name;
    std::string file = std::filesystem::path(sound->path()).filename().string();
    // The whole name must match: the prefix, a UUID in capital hex digits grouped 8-4-4-4-12, and
    // the extension.
    EXPECT_TRUE(std::regex_match(file, name, std::regex("entity_3_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.caf")))
        << file;
    EXPECT_EQ(std::filesystem::path(sound->path()).parent_path(), noteFolder);
    std::string error;
    auto decoder = device::AudioFileDecoder::open(sound->path(), 44100, 1, &error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->codecName(), "aac");
    EXPECT_EQ(decoder->sourceSampleRate(), 44100);
    EXPECT_EQ(decoder->sourceChannels(), 1);
    // An AAC frame holds 1024 samples, about 0.023 s at 44.1 kHz, so the length may be off by one
    // frame plus 0.05 s, about 0.073 s together.
    EXPECT_NEAR(decoder->duration(), 75.9, 1024.0 / 44100 + 0.05);

    // Playing: pause on the play button, the record button off, the slider moving.
    ASSERT_TRUE(tapIn(recorder, "recorder-play"));
    EXPECT_EQ(recorder->state(), HVAudioRecorderView::State::Playing);
    EXPECT_EQ(recorder->playButton()->imageForState(ui::ControlStateNormal), recorder->pauseImage());
    EXPECT_FALSE(recorder->recordButton()->isEnabled());
    driver.wait(10);
    // tapIn has waited 0.5 s and the line above 10 s, so the slider stands near 10.5 / 75.9, about
    // 0.138. The tolerance of 0.01 is roughly 0.76 s of sound.
    EXPECT_NEAR(recorder->progressSlider()->value(), 10.5 / 75.9, 0.01);
    ASSERT_TRUE(tapIn(recorder, "recorder-play"));
    EXPECT_EQ(recorder->state(), HVAudioRecorderView::State::Paused);
    EXPECT_EQ(recorder->playButton()->imageForState(ui::ControlStateNormal), recorder->playImage());
    double at = recorder->player()->currentTime();
    driver.wait(5);
    // Paused means that the position stands still, not merely that the state says so: five seconds
    // later it is the same number.
    EXPECT_DOUBLE_EQ(recorder->player()->currentTime(), at);
    // Played to the end: the slider goes back to the start.
    ASSERT_TRUE(tapIn(recorder, "recorder-play"));
    // About 10.5 s had been played before the pause, which leaves some 65 s; 80 s is sure to pass
    // the end.
    driver.wait(80);
    EXPECT_EQ(recorder->state(), HVAudioRecorderView::State::Idle);
    EXPECT_EQ(recorder->progressSlider()->value(), 0);
    EXPECT_EQ(recorder->playButton()->imageForState(ui::ControlStateNormal), recorder->playImage());
}

TEST_F(NoteAttachmentsTest, TheFlipButtonStopsTheRecordingBeforeTheRowTurnsBack) {
    auto screen = openExhibitorNote(exhibitorNote());
    auto recorder = screen->recorderView();
    ASSERT_TRUE(startRecording(*screen));
    // The half second keeps the result away from a full second: a little more or less still gives
    // 00:02.
    driver.wait(2.5);
    auto sound = recorder->currentSound();
    // Just after the tap the row is still turning: the recording was told first.
    driver.tap(driver.screenCenter(*recorder->flipButton()));
    // Tapped through the driver and not through tapIn, whose half second would let the row turn
    // first and hide the order being tested.
    EXPECT_EQ(sound->duration(), "00:02");
    EXPECT_EQ(screen->soundsCell()->files().size(), 1u);
    // Gives the row time to finish turning; only then is the recorder hidden.
    driver.wait(1);
    EXPECT_TRUE(recorder->isHidden());
    EXPECT_EQ(recorder->state(), HVAudioRecorderView::State::Idle);
}

TEST_F(NoteAttachmentsTest, TheLongestRecordingEndsAsAStopDoes) {
    auto screen = openExhibitorNote(exhibitorNote());
    auto recorder = screen->recorderView();
    // Shortens the limit from an hour to three seconds, and must be set before recording starts to
    // cover this one.
    recorder->setLongestRecording(3);
    ASSERT_TRUE(startRecording(*screen));
    auto sound = recorder->currentSound();
    // Two seconds past the limit and with no tap: only the limit can have ended the recording. The
    // duration is then the 3 s of the limit, not the 5 s waited.
    driver.wait(5);
    EXPECT_EQ(recorder->state(), HVAudioRecorderView::State::Idle);
    EXPECT_EQ(sound->duration(), "00:03");
    EXPECT_EQ(screen->soundsCell()->files().size(), 1u);
    // Exactly one statistic, so ending by the limit reports the sound once, as a tap on stop does.
    EXPECT_EQ(services->take("stat NOTEA").size(), 1u);
    EXPECT_FALSE(recorder->recordButton()->isEnabled());
    EXPECT_TRUE(recorder->playButton()->isEnabled());
}

TEST_F(NoteAttachmentsTest, SoundsShowNewestFirstAndATapPlaysThatSound) {
    auto note = exhibitorNote();
    auto screen = openExhibitorNote(note);
    auto recorder = screen->recorderView();
    std::vector<std::shared_ptr<HVNoteSound>> made;
    // Different lengths let the player's duration tell later which of the three sounds is loaded.
    for (double seconds : {1.0, 2.0, 3.0}) {
        made.push_back(record(*screen, seconds));
        ASSERT_TRUE(made.back());
        // The row has to show its front again, where the microphone button for the next recording
        // is.
        ASSERT_TRUE(tapIn(recorder, "recorder-flip"));
        ASSERT_TRUE(recorder->isHidden());
    }
    auto a = made[0], b = made[1], c = made[2];
    EXPECT_EQ(screen->soundsCell()->files(), (std::vector<std::shared_ptr<HVNoteFile>>{c, b, a}));
    // The recorder keeps the same order as the tiles, so a tile's number is also the recorder's
    // index: 0 is C, 1 is B, 2 is A.
    EXPECT_EQ(recorder->sounds(), (std::vector<std::shared_ptr<HVNoteSound>>{c, b, a}));
    // The tile of B: the row turns over and B plays.
    ASSERT_TRUE(tapIn(screen->soundsCell(), "note-file-1"));
    driver.wait(0.5);
    EXPECT_FALSE(recorder->isHidden());
    EXPECT_EQ(recorder->currentSound(), b);
    EXPECT_EQ(recorder->state(), HVAudioRecorderView::State::Playing);
    // The lengths are a second apart, so within 0.25 of 2 can only be B.
    EXPECT_NEAR(recorder->player()->duration(), 2, 0.25);
    EXPECT_TRUE(recorder->previousButton()->isEnabled());
    EXPECT_TRUE(recorder->nextButton()->isEnabled());
    // Next and previous step through the list from the start of each.
    ASSERT_TRUE(tapIn(recorder, "recorder-next"));
    EXPECT_EQ(recorder->currentSound(), a);
    // A is the oldest and so the last in the list; there is nothing to step to after it.
    EXPECT_FALSE(recorder->nextButton()->isEnabled());
    // Two steps back from index 2 go over B to C at index 0, where the previous button turns off
    // in its turn.
    ASSERT_TRUE(tapIn(recorder, "recorder-previous"));
    ASSERT_TRUE(tapIn(recorder, "recorder-previous"));
    EXPECT_EQ(recorder->currentSound(), c);
    EXPECT_FALSE(recorder->previousButton()->isEnabled());
    EXPECT_NEAR(recorder->player()->duration(), 3, 0.25);
    // An index past the end selects the last.
    recorder->setCurrentIndex(7);
    // With three sounds the last index is 2, so 7 is brought down to it.
    EXPECT_EQ(recorder->currentIndex(), 2u);

    // The slider at the middle: play starts there.
    recorder->stopPlaying();
    recorder->progressSlider()->setValue(0.5);
    // The event is sent by hand to stand for the visitor's drag.
    recorder->progressSlider()->sendActionsForControlEvents(ui::ControlEventValueChanged);
    ASSERT_TRUE(tapIn(recorder, "recorder-play"));
    // From the middle of A (the last, chosen above), half a second ago.
    EXPECT_EQ(recorder->currentSound(), a);
    // A lasts about 1 s, so the position is near 0.5 + 0.5 = 1 s, almost at its end. A longer wait
    // in tapIn would let the sound finish before this check.
    EXPECT_NEAR(recorder->player()->currentTime(), 0.5 * recorder->player()->duration() + 0.5, 0.06);
}

TEST_F(NoteAttachmentsTest, AnEmptyRecorderHasNoCurrentSoundAndIgnoresPlayAndSteps) {
    auto screen = openExhibitorNote(exhibitorNote());
    auto recorder = screen->recorderView();
    EXPECT_TRUE(recorder->sounds().empty());
    EXPECT_FALSE(recorder->currentSound());
    recorder->setCurrentIndex(3);
    // With no sounds there is no last index to fall back on, and the index stays 0.
    EXPECT_EQ(recorder->currentIndex(), 0u);
    // The handlers are called directly because the step buttons are disabled here and a tap would
    // not reach them. Each must return without making a player.
    recorder->playButtonTapped();
    recorder->nextButtonTapped();
    recorder->previousButtonTapped();
    recorder->playSoundAtIndex(2);
    EXPECT_FALSE(recorder->player());
    EXPECT_EQ(recorder->state(), HVAudioRecorderView::State::Idle);
    EXPECT_FALSE(recorder->previousButton()->isEnabled());
    EXPECT_FALSE(recorder->nextButton()->isEnabled());
}

TEST_F(NoteAttachmentsTest, ARefusedPermissionShowsTheWarningAndRecordsNothing) {
    // Stored before the microphone is tapped, so the question is answered with a refusal.
    fnd::UserDefaults::standard().setObject(fnd::Value(false), device::AudioSession::RecordPermissionKey);
    auto note = exhibitorNote();
    auto screen = openExhibitorNote(note);
    // startRecording would wait for a state that must not come; here the wait is for the alert
    // instead.
    ASSERT_TRUE(tapIn(screen->soundsCell(), "microphone"));
    ASSERT_TRUE(waitFor([] { return !shownAlerts().empty(); }));
    auto alert = shownAlerts().back();
    EXPECT_EQ(alert->title(), fnd::localizedString("global_warning"));
    EXPECT_EQ(alert->message(), fnd::localizedString("warn_record_permission"));
    EXPECT_TRUE(screen->recorderView()->isHidden());
    // The strip stays shown, and empty.
    EXPECT_FALSE(screen->soundsCell()->scrollView()->isHidden());
    EXPECT_EQ(note->toManyCount("sounds"), 0u);
    EXPECT_TRUE(services->take("stat NOTEA").empty());
    // Closes the alert so that it does not stay up for whatever runs next. The stored refusal is
    // cleared as well, and SetUp clears it again should an ASSERT leave this test early.
    alert->dismissWithClickedButtonIndex(0, false);
    fnd::UserDefaults::standard().setObject(fnd::Value(), device::AudioSession::RecordPermissionKey);
}

namespace {

// A picture of two halves, written as PNG.
std::string writePicture(const std::filesystem::path& path, int width, int height, gfx::Color left, gfx::Color right) {
    // Scale 1 makes points and pixels the same, so the file has exactly the size asked for. A
    // width of 300 gives two halves of 150. The path is returned so that the call can be passed
    // straight on to a loader.
    gfx::BitmapContext bitmap({double(width), double(height)}, 1);
    bitmap.setFillColor(left);
    bitmap.fillRect({0, 0, width / 2.0, double(height)});
    bitmap.setFillColor(right);
    bitmap.fillRect({width / 2.0, 0, width / 2.0, double(height)});
    EXPECT_TRUE(bitmap.makeImage()->writePNG(path.string()));
    return path.string();
}

// For names without their extension. regex_match needs the whole string to fit, so a stem that
// still ends in "_thumbnail" is refused.
const std::regex uuidName("entity_3_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");

} // namespace

TEST_F(NoteAttachmentsTest, APhotoFromTheLibraryIsWrittenWithItsThumbnailAndShownFirst) {
    writePicture(folder / "Pictures" / "harbour.png", 300, 200, gfx::Color::rgb(0.9, 0.1, 0.1),
                 gfx::Color::rgb(0.1, 0.1, 0.9));
    auto note = exhibitorNote();
    // An earlier photo makes "shown first" mean something: the new one has to come before it.
    auto older = addPhoto(note, "older", gfx::Color::rgb(0, 0.6, 0), 1000);
    auto screen = openExhibitorNote(note);
    ASSERT_TRUE(tapIn(screen->photosCell(), "camera"));
    auto picker = screen->photoPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(navigation->presentedViewController(), picker);
    EXPECT_EQ(picker->cropSize(), ui::Screen::main().bounds().size);
    ASSERT_TRUE(driver.tap("harbour.png"));
    driver.wait(1);
    ASSERT_TRUE(driver.find("crop-frame"));
    ASSERT_TRUE(driver.tap("Use"));
    driver.wait(1);
    EXPECT_FALSE(navigation->presentedViewController());
    // The screen lets go of its picker once the photo is used.
    EXPECT_FALSE(screen->photoPicker());

    ASSERT_EQ(note->toManyCount("photos"), 2u);
    auto photo = std::dynamic_pointer_cast<HVNotePicture>(screen->photosCell()->files().front());
    ASSERT_TRUE(photo);
    EXPECT_NE(photo, older);
    auto path = std::filesystem::path(photo->path());
    EXPECT_EQ(path.parent_path(), noteFolder);
    EXPECT_TRUE(std::regex_match(path.stem().string(), uuidName)) << path;
    EXPECT_EQ(path.extension(), ".jpg");
    EXPECT_EQ(photo->thumbnail(), (noteFolder / (path.stem().string() + "_thumbnail.jpg")).string());
    // The complete list: the photo and its thumbnail, and no temporary file left over. The older
    // photo's files lie elsewhere.
    EXPECT_EQ(filesIn(noteFolder), (std::vector<std::string>{path.filename().string(),
                                                             path.stem().string() + "_thumbnail.jpg"}));
    ASSERT_TRUE(isJpeg(photo->path()));
    ASSERT_TRUE(isJpeg(photo->thumbnail()));
    auto thumbnail = gfx::Image::fromFile(photo->thumbnail());
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->pixelWidth(), 82);
    EXPECT_EQ(thumbnail->pixelHeight(), 82);
    // The part inside the crop frame, of the screen's shape, at the middle of the picture.
    auto written = gfx::Image::fromFile(photo->path());
    ASSERT_TRUE(written);
    gfx::Size screenSize = ui::Screen::main().bounds().size;
    // The picture is wider than the screen's shape, so the crop keeps the full height of 200
    // pixels and cuts the sides. On a 320 by 480 screen the width would be 200 * 320 / 480, about
    // 133; the tolerance of 1 allows for rounding to whole pixels.
    EXPECT_EQ(written->pixelHeight(), 200);
    EXPECT_NEAR(written->pixelWidth(), 200 * screenSize.width / screenSize.height, 1);
    EXPECT_EQ(services->take("stat NOTEI"), std::vector<std::string>{"stat NOTEI exhibitor\x1e" "3"});
    EXPECT_FALSE(photo->attributeValue("date").isNull());
}

TEST_F(NoteAttachmentsTest, APhotoFromTheCameraAndACancelledPick) {
    auto camera = std::make_shared<device::SimulatedCamera>();
    // Both halves have the same colour, so the check at the end does not depend on which part is
    // cropped.
    auto still = gfx::Image::fromFile(writePicture(folder / "scene.png", 120, 160, gfx::Color::rgb(0.1, 0.7, 0.2),
                                                   gfx::Color::rgb(0.1, 0.7, 0.2)));
    camera->setImage(*still);
    device::CaptureDevices::setSimulatedCamera(camera);
    auto note = exhibitorNote();
    auto screen = openExhibitorNote(note);

    ASSERT_TRUE(tapIn(screen->photosCell(), "camera"));
    // A cancelled pick comes first, and the counts below start from nothing: no photo, no file, no
    // statistic.
    ASSERT_TRUE(driver.tap("Cancel"));
    driver.wait(1);
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_EQ(note->toManyCount("photos"), 0u);
    EXPECT_TRUE(filesIn(noteFolder).empty());
    EXPECT_TRUE(services->take("stat NOTEI").empty());

    ASSERT_TRUE(tapIn(screen->photosCell(), "camera"));
    ASSERT_TRUE(driver.tap("Camera"));
    driver.wait(1);
    EXPECT_TRUE(camera->isCapturing());
    ASSERT_TRUE(driver.tap("Take"));
    driver.wait(1);
    // Taking the picture ends the capture, before "Use" is tapped.
    EXPECT_FALSE(camera->isCapturing());
    ASSERT_TRUE(driver.tap("Use"));
    driver.wait(1);
    ASSERT_EQ(note->toManyCount("photos"), 1u);
    auto photo = std::dynamic_pointer_cast<HVNotePicture>(screen->photosCell()->files().front());
    auto thumbnail = gfx::Image::fromFile(photo->thumbnail());
    ASSERT_TRUE(thumbnail);
    // The middle of the 82 by 82 thumbnail. JPEG is lossy, so the colour is compared within 0.08.
    auto colour = thumbnail->pixel(41, 41).rgba();
    EXPECT_NEAR(colour.green, 0.7, 0.08);
    EXPECT_NEAR(colour.red, 0.1, 0.08);
    EXPECT_EQ(services->take("stat NOTEI").size(), 1u);
}

TEST_F(NoteAttachmentsTest, AVideoGetsOneUprightPngThumbnailUnderItsMovName) {
    videoclips::Clip turned;
    // The clip is marked as turned by a quarter, so a thumbnail that ignored the rotation would
    // come out lying on its side.
    turned.rotation = 90;
    ASSERT_TRUE(videoclips::writeClip((folder / "Videos" / "turned.mov").string(), turned));
    auto note = exhibitorNote();
    auto screen = openExhibitorNote(note);
    ASSERT_TRUE(tapIn(screen->videosCell(), "facetime"));
    auto picker = std::dynamic_pointer_cast<ui::VideoPickerController>(navigation->presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(driver.tap("turned.mov"));
    driver.wait(1);
    EXPECT_FALSE(navigation->presentedViewController());

    ASSERT_EQ(note->toManyCount("videos"), 1u);
    auto video = std::dynamic_pointer_cast<HVNoteVideo>(screen->videosCell()->files().front());
    ASSERT_TRUE(video);
    // The video itself stays where it is and the note holds only its address, so the one file in
    // the note's folder is the thumbnail.
    EXPECT_EQ(video->path(), device::VideoAsset::addressForPath((folder / "Videos" / "turned.mov").string()));
    auto names = filesIn(noteFolder);
    ASSERT_EQ(names.size(), 1u);
    std::string name = names.front();
    // Guards the subtraction below: sizes are unsigned, and a name shorter than the suffix's 14
    // characters would wrap round to a huge length.
    ASSERT_GT(name.size(), std::string("_thumbnail.mov").size());
    std::string stem = name.substr(0, name.size() - std::string("_thumbnail.mov").size());
    EXPECT_TRUE(std::regex_match(stem, uuidName)) << name;
    EXPECT_EQ(name.substr(stem.size()), "_thumbnail.mov");
    EXPECT_EQ(video->thumbnail(), (noteFolder / name).string());
    ASSERT_TRUE(isPng(video->thumbnail()));
    auto thumbnail = gfx::Image::fromFile(video->thumbnail());
    ASSERT_TRUE(thumbnail);
    // Upright: taller than wide, the clip's left half on top.
    EXPECT_EQ(thumbnail->pixelWidth(), 48);
    EXPECT_EQ(thumbnail->pixelHeight(), 64);
    // Both samples lie in the middle column, one 8 rows from the top and the other 8 rows from the
    // bottom (64 - 8 = 56). The bounds of 0.6 leave room for colour lost in the video's
    // compression.
    EXPECT_GT(thumbnail->pixel(24, 8).rgba().red, 0.6);
    EXPECT_GT(thumbnail->pixel(24, 56).rgba().blue, 0.6);
    EXPECT_EQ(services->take("stat NOTEV"), std::vector<std::string>{"stat NOTEV exhibitor\x1e" "3"});

    // Its tile plays it full screen until "Done".
    ASSERT_TRUE(tapIn(screen->videosCell(), "note-file-0"));
    auto player = std::dynamic_pointer_cast<ui::MoviePlayerViewController>(navigation->presentedViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->address(), video->path());
    driver.wait(1);
    EXPECT_GE(player->shownFrames(), 4u);
    EXPECT_FALSE(player->isPlaying()); // half a second long: it stopped on its last picture
    ASSERT_TRUE(driver.tap("Done"));
    driver.wait(1);
    EXPECT_FALSE(navigation->presentedViewController());
}

TEST_F(NoteAttachmentsTest, AnUnreadableVideoRecordsNothingAndLeavesThePickerOpen) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // picker reads the folder.
    std::ofstream(folder / "Videos" / "broken.mov") << "no video";
    auto note = exhibitorNote();
    auto screen = openExhibitorNote(note);
    ASSERT_TRUE(tapIn(screen->videosCell(), "facetime"));
    auto picker = std::dynamic_pointer_cast<ui::VideoPickerController>(navigation->presentedViewController());
    ASSERT_TRUE(picker);
    // The library shows only what it can read; an address given all the same is refused.
    EXPECT_FALSE(driver.find("broken.mov"));
    // Hands over the address directly, as the list offers no tile to tap. The empty address after
    // it must be refused in the same way.
    picker->pick(device::VideoAsset::addressForPath((folder / "Videos" / "broken.mov").string()));
    picker->pick("");
    driver.wait(1);
    // The very same picker is still up, so the visitor can choose another video.
    EXPECT_EQ(navigation->presentedViewController(), picker);
    EXPECT_EQ(note->toManyCount("videos"), 0u);
    EXPECT_TRUE(filesIn(noteFolder).empty());
    EXPECT_TRUE(services->take("stat NOTEV").empty());
}

TEST_F(NoteAttachmentsTest, APhotoTileOpensThePagerOverTheRowsPhotosInAThrowAwayContext) {
    auto note = exhibitorNote();
    auto first = addPhoto(note, "first", gfx::Color::rgb(0.8, 0, 0), 1000);
    auto second = addPhoto(note, "second", gfx::Color::rgb(0, 0, 0.8), 2000);
    auto screen = openExhibitorNote(note);
    // Newest first: the second photo is the first tile.
    ASSERT_TRUE(tapIn(screen->photosCell(), "note-file-1"));
    auto modal = std::dynamic_pointer_cast<ui::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(modal);
    auto pager = std::dynamic_pointer_cast<HVMediaPicturesViewController>(modal->topViewController());
    ASSERT_TRUE(pager);
    EXPECT_EQ(pager->type(), HVMediaPicturesViewControllerType::Local);
    // The pager opens at the photo tapped: tile 1, the older of the two.
    EXPECT_EQ(pager->mediumIndex(), 1u);
    EXPECT_EQ(pager->title(), screen->noteName());
    ASSERT_EQ(pager->media().size(), 2u);
    EXPECT_EQ(pager->media()[0]->path(), second->path());
    EXPECT_EQ(pager->media()[1]->path(), first->path());
    EXPECT_EQ(pager->media()[0]->type(), "picture");
    auto temporary = screen->temporaryManagedObjectContext();
    ASSERT_TRUE(temporary);
    // The pager's media are made in a context of their own, which the screen holds apart from the
    // event's.
    EXPECT_EQ(pager->media()[0]->context(), temporary.get());
    EXPECT_NE(temporary.get(), context.get());
    // Nothing of the pager reaches the event's context, which the screen's base saves.
    for (const auto& inserted : context->insertedObjects())
        EXPECT_FALSE(std::dynamic_pointer_cast<HVMedium>(inserted));
}

// Two separate rules: deleting a tile takes the photo out of the note but leaves its files and its
// object, while leaving the screen drops the entries whose file no longer exists. Each row holds
// at least one entry with a missing file.
TEST_F(NoteAttachmentsTest, RemovingATileLeavesItsFilesAndTheCleanUpDropsVanishedOnes) {
    videoclips::Clip clip;
    auto kept = (folder / "Videos" / "kept.mov").string();
    auto deleted = (folder / "Videos" / "deleted.mov").string();
    ASSERT_TRUE(videoclips::writeClip(kept, clip));
    ASSERT_TRUE(videoclips::writeClip(deleted, clip));
    auto note = exhibitorNote();
    auto removed = addPhoto(note, "removed", gfx::Color::rgb(0.8, 0, 0), 1000);
    // Gives the photo a real file, so that its absence from the note later is due to the tap on
    // delete. "vanished" gets none and is left to the clean-up.
    std::ofstream(removed->path()) << "photo";
    auto vanished = addPhoto(note, "vanished", gfx::Color::rgb(0, 0.8, 0), 2000);
    auto present = addPhoto(note, "present", gfx::Color::rgb(0, 0, 0.8), 3000);
    std::ofstream(present->path()) << "photo";
    // The path of this sound is never written, so the clean-up has to empty the row.
    auto lostSound = HVNoteSound::insertInManagedObjectContext(*context);
    lostSound->setPath(fnd::Value((folder / "lost.caf").string()));
    lostSound->setDate(fnd::Value(fnd::Date(500)));
    note->addSoundsObject(lostSound);
    std::vector<std::shared_ptr<HVNoteVideo>> videos;
    for (const auto& path : {kept, deleted}) {
        auto video = HVNoteVideo::insertInManagedObjectContext(*context);
        video->setPath(fnd::Value(device::VideoAsset::addressForPath(path)));
        // Both videos get an existing thumbnail; only the missing movie can be the reason for
        // dropping one.
        video->setThumbnail(fnd::Value(pictureFile(std::filesystem::path(path).stem().string() + ".png",
                                                   gfx::Color::grey(0.5))));
        video->setDate(fnd::Value(fnd::Date(700)));
        note->addVideosObject(video);
        videos.push_back(video);
    }

    auto screen = openExhibitorNote(note);
    // The tiles' delete buttons are used in edit mode, so that is switched on first.
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_edit")));
    driver.wait(1);
    // The tiles are newest first: "removed" is the last of three.
    ASSERT_TRUE(tapIn(screen->photosCell(), "delete-file-2"));
    driver.wait(1);
    // Two remain, "present" and "vanished": the clean-up has not run while the screen is open.
    EXPECT_EQ(note->toManyCount("photos"), 2u);
    EXPECT_TRUE(std::filesystem::exists(removed->path()));
    EXPECT_TRUE(std::filesystem::exists(removed->thumbnail()));
    EXPECT_FALSE(removed->isDeleted());

    // Deleted only now, with the screen open, so the file was there when the screen loaded and is
    // missing when it goes.
    std::filesystem::remove(deleted);
    leave();
    // The test's own pointer would keep the screen alive; it has to go before the note is checked.
    screen.reset();
    // The screen is gone: what vanished is no longer in the note.
    auto photos = note->toMany("photos");
    EXPECT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos.front(), present);
    EXPECT_EQ(note->toManyCount("sounds"), 0u);
    auto left = note->toMany("videos");
    ASSERT_EQ(left.size(), 1u);
    // videos was filled in the order of the loop, so index 0 is the kept one.
    EXPECT_EQ(left.front(), videos[0]);
}

// MARK: Golden images

using NoteAttachmentsGoldenTest = NoteAttachmentsTest;

// The fixture's alias gives the image comparisons a suite name of their own, so they can be run or
// left out by a filter.
TEST_F(NoteAttachmentsGoldenTest, TheRecorderWhileRecordingAndThePhotoCrop) {
    const auto golden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Notes/golden";
    auto note = exhibitorNote();
    addPhoto(note, "older", gfx::Color::rgb(0.2, 0.5, 0.8), 1000);
    auto screen = openExhibitorNote(note);
    ASSERT_TRUE(startRecording(*screen));
    // The picture shows 01:23, as 83 is 60 + 23. The 0.2 s over keeps the text the same although
    // recording began at an uncertain point within the wait for it.
    driver.wait(83.2);
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "NoteAttachmentsGoldenTest", "note-recorder-recording"));
    // The recording is ended before the photo picker opens, so the second image does not depend on
    // a running one.
    ASSERT_TRUE(tapIn(screen->recorderView(), "recorder-record"));

    writePicture(folder / "Pictures" / "harbour.png", 300, 200, gfx::Color::rgb(0.9, 0.5, 0.1),
                 gfx::Color::rgb(0.1, 0.4, 0.7));
    ASSERT_TRUE(tapIn(screen->photosCell(), "camera"));
    ASSERT_TRUE(driver.tap("harbour.png"));
    driver.wait(1);
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "NoteAttachmentsGoldenTest", "photo-picker-crop"));
}
