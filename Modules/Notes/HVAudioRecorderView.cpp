/*
 * Drives one recorder and one player over a list of sounds, with a single timer that feeds the
 * progress display of whichever runs. A recording is under way while recordingSound_ is set, not
 * merely while recorder_ exists, since the recorder is kept after a stop. Starting either activity
 * first stops the other. The slider holds the playing position as a fraction of the duration, and
 * each play starts from it, so pausing and resuming rely on its value. The finish callbacks
 * compare the sender with the current recorder or player and ignore older ones.
 */
#include "Modules/Notes/HVAudioRecorderView.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVNoteSound.h"
#include "Platform/Device/AudioSession.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Label.h"

#include <algorithm>
#include <cmath>

namespace {

const gfx::Color tint = gfx::Color::grey(0.25);

// A button that does nothing now is drawn faded.
class RecorderButton : public ui::Button {
public:
    void setEnabled(bool enabled) override {
        ui::Button::setEnabled(enabled);
        setAlpha(enabled ? 1 : 0.3);
    }
};

} // namespace

std::shared_ptr<HVAudioRecorderView> HVAudioRecorderView::make(const gfx::Rect& frame) {
    // Building waits until a shared_ptr owns the view, because the button and slider handlers need
    // weak references to it. A view that was only constructed has no buttons, and
    // setCurrentIndex() would dereference null.
    auto view = std::make_shared<HVAudioRecorderView>(frame);
    view->build();
    return view;
}

HVAudioRecorderView::HVAudioRecorderView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::white());
}

HVAudioRecorderView::~HVAudioRecorderView() {
    dropTimer();
    if (player_)
        player_->stop();
    // The file is closed complete; nobody is left to hear of it.
    if (recorder_) {
        recorder_->setDelegate({});
        recorder_->stop();
    }
}

device::RecordingSettings HVAudioRecorderView::recordingSettings() {
    device::RecordingSettings settings;
    // The trailing space belongs to the four-character format code.
    settings.formatID = "aac ";
    settings.sampleRate = 44100;
    settings.channels = 1;
    settings.encoderBitRate = 128000;
    settings.encoderQuality = 127;
    return settings;
}

std::string HVAudioRecorderView::stringFromTimeInterval(double seconds) {
    // Converting NaN or infinity to an integer is undefined, so such times count as 0. Fractions
    // are cut off: 12.9 becomes 12.
    return HVNoteSound::durationText(std::isfinite(seconds) ? long(seconds) : 0);
}

std::shared_ptr<ui::Button> HVAudioRecorderView::makeButton(const char* image, const char* label,
                                                            void (HVAudioRecorderView::*action)()) {
    std::shared_ptr<ui::Button> button = std::make_shared<RecorderButton>();
    button->setImage(imageNamed(image, tint));
    button->setAccessibilityLabel(label);
    // The view owns the button and the button owns this handler, so a strong reference here would
    // form a cycle.
    auto weak = fnd::weakSelf(this);
    button->addTarget(this, [weak, action](ui::Control&) {
        if (auto view = weak.lock())
            ((*view).*action)();
    }, ui::ControlEventTouchUpInside);
    addSubview(button);
    return button;
}

void HVAudioRecorderView::build() {
    playImage_ = imageNamed("play", tint);
    pauseImage_ = imageNamed("pause", tint);
    stopImage_ = imageNamed("stop", tint);
    recordImage_ = imageNamed("record", tint);
    previousButton_ = makeButton("previous", "recorder-previous", &HVAudioRecorderView::previousButtonTapped);
    playButton_ = makeButton("play", "recorder-play", &HVAudioRecorderView::playButtonTapped);
    nextButton_ = makeButton("next", "recorder-next", &HVAudioRecorderView::nextButtonTapped);
    recordButton_ = makeButton("record", "recorder-record", &HVAudioRecorderView::recordButtonTapped);
    flipButton_ = makeButton("flip-back", "recorder-flip", &HVAudioRecorderView::flipButtonTapped);
    recordButton_->setImage(recordImage_);
    playButton_->setImage(playImage_);
    progressArea_ = std::make_shared<ui::View>(gfx::Rect{0, 0, bounds().width(), 30});
    addSubview(progressArea_);
    // The slider and the label fill the same area, and showProgress() shows one while hiding the
    // other.
    gfx::Rect inner{0, 0, progressArea_->bounds().width(), progressArea_->bounds().height()};
    progressSlider_ = std::make_shared<ui::Slider>(inner);
    progressSlider_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    progressSlider_->setAccessibilityLabel("recorder-progress");
    progressSlider_->addTarget(this,
                               fnd::bindWeak(this, [](HVAudioRecorderView& view,
                                                      ui::Control&) { view.progressSliderValueChanged(); }),
                               ui::ControlEventValueChanged);
    progressArea_->addSubview(progressSlider_);
    progressLabel_ = std::make_shared<ui::Label>(inner);
    progressLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    progressLabel_->setTextAlignment(gfx::TextAlignment::Center);
    progressLabel_->setTextColor(tint);
    progressLabel_->setText(stringFromTimeInterval(0));
    progressLabel_->setAccessibilityLabel("recorder-elapsed");
    progressLabel_->setHidden(true);
    progressArea_->addSubview(progressLabel_);
    // Nothing to step to or stop yet.
    previousButton_->setEnabled(false);
    nextButton_->setEnabled(false);
    recordButton_->setEnabled(false);
}

// Five buttons across the top half, the slider or the elapsed time in the bottom half.
void HVAudioRecorderView::layoutSubviews() {
    ui::View::layoutSubviews();
    double W = bounds().width(), H = bounds().height();
    // For a view 320 by 100, each slot is 64 wide, the buttons are 40 square at x 12, 76 and so
    // on, and their top is (50 - 40) / 2 + 2 = 7.
    double slot = W / 5, size = std::min(40.0, H / 2);
    double top = (H / 2 - size) / 2 + 2;
    int i = 0;
    for (const auto& button : {previousButton_, playButton_, nextButton_, recordButton_, flipButton_})
        button->setFrame({slot * i++ + (slot - size) / 2, top, size, size});
    progressArea_->setFrame({12, H / 2 + 2, std::max(0.0, W - 24), std::max(0.0, H / 2 - 8)});
}

void HVAudioRecorderView::setSounds(std::vector<std::shared_ptr<HVNoteSound>> sounds) {
    sounds_ = std::move(sounds);
    // The old index is applied again to clamp it to the new list: index 4 with three sounds
    // becomes 2.
    setCurrentIndex(currentIndex_);
}

std::shared_ptr<HVNoteSound> HVAudioRecorderView::currentSound() const {
    return currentIndex_ < sounds_.size() ? sounds_[currentIndex_] : nullptr;
}

HVAudioRecorderView::State HVAudioRecorderView::state() const {
    // Recording is tested first, and a paused recording still counts as Recording because its
    // sound stays set.
    if (isRecording())
        return State::Recording;
    if (isPlaying())
        return State::Playing;
    // A player at its very start or end counts as Idle, not Paused.
    if (player_ && player_->currentTime() > 0 && player_->currentTime() < player_->duration())
        return State::Paused;
    return State::Idle;
}

void HVAudioRecorderView::setCurrentIndex(std::size_t index) {
    // With no recording there is nothing to point at: the index stays 0 and both steps stay off.
    if (sounds_.empty()) {
        currentIndex_ = 0;
        previousButton_->setEnabled(false);
        nextButton_->setEnabled(false);
        return;
    }
    currentIndex_ = std::min(index, sounds_.size() - 1);
    enableStepButtons();
}

void HVAudioRecorderView::enableStepButtons() {
    previousButton_->setEnabled(currentIndex_ != 0);
    // The empty check must come first: size() - 1 is unsigned and would wrap to a huge number.
    nextButton_->setEnabled(!sounds_.empty() && currentIndex_ < sounds_.size() - 1);
}

void HVAudioRecorderView::showProgress(bool slider) {
    ui::View::transition(progressArea_, FadeDuration, ui::View::AnimationOptions::TransitionCrossDissolve, [this, slider] {
        progressSlider_->setHidden(!slider);
        progressLabel_->setHidden(slider);
    });
}

void HVAudioRecorderView::replaceTimer(void (HVAudioRecorderView::*tick)()) {
    // The old timer goes first, so the recording and playing ticks never run side by side.
    dropTimer();
    auto weak = fnd::weakSelf(this);
    timer_ = fnd::RunLoop::main().addTimer(ProgressInterval, true, [weak, tick](fnd::Timer&) {
        if (auto view = weak.lock())
            ((*view).*tick)();
    });
}

void HVAudioRecorderView::dropTimer() {
    // Releasing the pointer alone would give up only this reference; invalidating is what ends the
    // repeats.
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

// MARK: Recording

void HVAudioRecorderView::recordSound(const std::shared_ptr<HVNoteSound>& sound) {
    if (!sound)
        return;
    if (isPlaying())
        stopPlaying();
    // A running recording is finished properly, so its sound gets its duration and the delegate
    // hears of it before the list changes.
    if (isRecording())
        stopRecording();
    sounds_.insert(sounds_.begin(), sound);
    setCurrentIndex(0);

    showProgress(false);
    auto& session = device::AudioSession::shared();
    // The category is chosen before the recorder is created, and the session is made active just
    // before recording starts. stopRecording() deactivates it again.
    session.setCategory(device::AudioCategory::PlayAndRecord);
    std::string error;
    recorder_ = device::AudioRecorder::create(sound->path(), recordingSettings(), &error);
    if (recorder_) {
        recorder_->setDelegate(
            std::static_pointer_cast<device::AudioRecorderDelegate>(fnd::sharedSelf(this)));
        recorder_->setMeteringEnabled(true);
        recorder_->prepareToRecord();
    }
    session.setActive(true);
    if (!recorder_ || !recorder_->recordForDuration(longestRecording_)) {
        // The reason comes from the recorder if there is one, otherwise from its failed creation.
        fnd::log("Recording did not start: {}", recorder_ ? recorder_->lastError() : error);
        return;
    }
    // Set only once recording has really started; after a failed start isRecording() stays false
    // and stopRecording() does nothing.
    recordingSound_ = sound;
    progressLabel_->setText(stringFromTimeInterval(0));
    previousButton_->setEnabled(false);
    playButton_->setEnabled(false);
    nextButton_->setEnabled(false);
    // During a recording this button serves as the stop button. Stepping and playing are off,
    // while the flip button stays usable and also ends the recording.
    recordButton_->setEnabled(true);
    recordButton_->setImage(stopImage_);
    replaceTimer(&HVAudioRecorderView::updateRecordingProgress);
}

void HVAudioRecorderView::updateRecordingProgress() {
    if (recorder_)
        progressLabel_->setText(stringFromTimeInterval(recorder_->currentTime()));
}

void HVAudioRecorderView::stopRecording() {
    if (!isRecording())
        return;
    showProgress(true);
    // The time shown is brought up to the samples captured until now before it is stored.
    updateRecordingProgress();
    recorder_->stop();
    // The sound is taken out and the member cleared before the delegate is called, so the delegate
    // no longer finds the view recording.
    auto sound = recordingSound_;
    recordingSound_.reset();
    // The duration is the text on the label, so what is stored matches what was shown: 75.8
    // seconds is kept as the text for 75.
    sound->setDuration(fnd::Value(progressLabel_->text()));
    device::AudioSession::shared().setActive(false);
    enableStepButtons();
    playButton_->setEnabled(true);
    recordButton_->setEnabled(false);
    recordButton_->setImage(recordImage_);
    if (auto delegate = delegate_.lock())
        delegate->didFinishRecordingSound(*this, sound);
}

void HVAudioRecorderView::pauseRecording() {
    if (!isRecording())
        return;
    // Since recordingSound_ is kept, the next tap on the record button still finishes and stores
    // this recording.
    recorder_->pause();
    playButton_->setEnabled(false);
    recordButton_->setImage(recordImage_);
}

void HVAudioRecorderView::audioRecorderDidFinishRecording(device::AudioRecorder& recorder, bool) {
    // A late message from a replaced recorder must not end the recording that followed it.
    if (&recorder != recorder_.get())
        return;
    // The longest duration was reached: the recording ends as a stop would end it.
    if (isRecording())
        stopRecording();
    recordButton_->setImage(recordImage_);
    playButton_->setImage(playImage_);
    dropTimer();
}

// MARK: Playing

void HVAudioRecorderView::playSoundAtIndex(std::size_t index) {
    if (isRecording())
        stopRecording();
    if (isPlaying())
        stopPlaying();
    setCurrentIndex(index);
    auto sound = currentSound();
    if (!sound)
        return;
    showProgress(true);
    device::AudioSession::shared().overrideOutputToSpeaker();
    std::string error;
    player_ = device::AudioPlayer::create(sound->path(), &error);
    if (!player_) {
        fnd::log("Cannot play the recording: {}", error);
        return;
    }
    player_->setDelegate(std::static_pointer_cast<device::AudioPlayerDelegate>(fnd::sharedSelf(this)));
    player_->setVolume(1.0f);
    // A slider at 0.25 starts a 60-second sound at 15 seconds. This is also how a paused sound
    // resumes, although the player is a new one.
    player_->setCurrentTime(progressSlider_->value() * player_->duration());
    if (!player_->play())
        return;
    recordButton_->setEnabled(false);
    playButton_->setImage(pauseImage_);
    replaceTimer(&HVAudioRecorderView::updatePlayingProgress);
}

void HVAudioRecorderView::updatePlayingProgress() {
    // A zero duration would make the division meaningless, so the slider is left where it is.
    if (player_ && player_->duration() > 0)
        progressSlider_->setValue(player_->currentTime() / player_->duration());
}

void HVAudioRecorderView::pausePlaying() {
    if (!player_)
        return;
    // The player and the slider keep their position, which state() reports as Paused if it lies
    // between start and end.
    player_->pause();
    playButton_->setImage(playImage_);
}

void HVAudioRecorderView::stopPlaying() {
    if (!isPlaying())
        return;
    player_->stop();
    playButton_->setImage(playImage_);
}

void HVAudioRecorderView::audioPlayerDidFinishPlaying(device::AudioPlayer& player, bool) {
    if (&player != player_.get())
        return;
    playButton_->setImage(playImage_);
    // Back to the start, so that the next play does not begin at the end.
    progressSlider_->setValue(0);
    dropTimer();
}

// MARK: Buttons

void HVAudioRecorderView::previousButtonTapped() {
    // At index 0 the unsigned subtraction below would wrap around.
    if (currentIndex_ == 0)
        return;
    // Without this the neighbouring sound would start at the fraction reached in the present one.
    progressSlider_->setValue(0);
    playSoundAtIndex(currentIndex_ - 1);
}

void HVAudioRecorderView::nextButtonTapped() {
    // Adding on the left avoids size() - 1, which would wrap for an empty list.
    if (currentIndex_ + 1 >= sounds_.size())
        return;
    progressSlider_->setValue(0);
    playSoundAtIndex(currentIndex_ + 1);
}

void HVAudioRecorderView::playButtonTapped() {
    if (isRecording())
        pauseRecording();
    else if (isPlaying())
        pausePlaying();
    else
        playSoundAtIndex(currentIndex_);
}

void HVAudioRecorderView::recordButtonTapped() {
    // This button only ends what is running; a new recording starts through recordSound().
    progressSlider_->setValue(0);
    if (isRecording())
        stopRecording();
    else if (isPlaying())
        stopPlaying();
}

void HVAudioRecorderView::flipButtonTapped() {
    // Both calls do nothing when idle. A recording ended here reaches the delegate before the flip
    // does.
    stopRecording();
    stopPlaying();
    if (auto delegate = delegate_.lock())
        delegate->didTapFlipButton(*this, *flipButton_);
}

void HVAudioRecorderView::progressSliderValueChanged() {
    // Moving the slider pauses the sound, and it takes a tap on play to go on from the new
    // position.
    if (isPlaying())
        pausePlaying();
    // With no player yet, the slider just keeps its value, and playSoundAtIndex() picks it up.
    if (player_)
        player_->setCurrentTime(progressSlider_->value() * player_->duration());
}
