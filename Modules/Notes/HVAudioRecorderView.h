// The back of the note's sounds row: records a new sound note and plays, pauses and steps through the
// note's recordings, with a slider for the playing position or the elapsed time while recording. The flip
// button asks the note screen to turn the row back to its tiles.
#pragma once

#include "Platform/Device/AudioPlayer.h"
#include "Platform/Device/AudioRecorder.h"
#include "Platform/UI/View.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class HVAudioRecorderView;
class HVNoteSound;
namespace fnd {
class Timer;
}
namespace gfx {
class Image;
}
namespace ui {
class Button;
class Label;
class Slider;
} // namespace ui

// Both optional: the defaults do nothing.
class HVAudioRecorderViewDelegate {
public:
    virtual ~HVAudioRecorderViewDelegate() = default;
    // A recording stopped; the sound's duration already holds its elapsed time text.
    virtual void didFinishRecordingSound(HVAudioRecorderView& view, const std::shared_ptr<HVNoteSound>& sound) {
        (void)view;
        (void)sound;
    }
    // Recording and playing are stopped before this is sent.
    virtual void didTapFlipButton(HVAudioRecorderView& view, ui::Button& button) {
        (void)view;
        (void)button;
    }
};

class HVAudioRecorderView : public ui::View,
                            public device::AudioRecorderDelegate,
                            public device::AudioPlayerDelegate {
public:
    enum class State { Idle, Recording, Playing, Paused };
    // The longest recording, in seconds.
    static constexpr double LongestRecording = 3600;
    static constexpr double ProgressInterval = 0.1;
    static constexpr double FadeDuration = 0.33;

    static std::shared_ptr<HVAudioRecorderView> make(const gfx::Rect& frame);
    explicit HVAudioRecorderView(const gfx::Rect& frame);
    ~HVAudioRecorderView() override;

    // AAC, 44,100 Hz, one channel, 128,000 bit/s, the highest quality.
    static device::RecordingSettings recordingSettings();
    // The elapsed time text: the minutes within the hour and the seconds of the whole seconds.
    static std::string stringFromTimeInterval(double seconds);

    std::shared_ptr<HVAudioRecorderViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<HVAudioRecorderViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<std::shared_ptr<HVNoteSound>>& sounds() const { return sounds_; }
    void setSounds(std::vector<std::shared_ptr<HVNoteSound>> sounds);
    std::size_t currentIndex() const { return currentIndex_; }
    // Moves to a recording; an index past the end selects the last. Nothing while there is none.
    void setCurrentIndex(std::size_t index);
    // Null while the list is empty.
    std::shared_ptr<HVNoteSound> currentSound() const;
    State state() const;
    // Where a recording ends by itself (LongestRecording unless changed).
    double longestRecording() const { return longestRecording_; }
    void setLongestRecording(double seconds) { longestRecording_ = seconds; }

    // Puts the sound first and records into its path.
    void recordSound(const std::shared_ptr<HVNoteSound>& sound);
    void playSoundAtIndex(std::size_t index);
    void stopRecording();
    void stopPlaying();
    void pauseRecording();
    void pausePlaying();

    const std::shared_ptr<ui::Button>& previousButton() const { return previousButton_; }
    const std::shared_ptr<ui::Button>& playButton() const { return playButton_; }
    const std::shared_ptr<ui::Button>& nextButton() const { return nextButton_; }
    const std::shared_ptr<ui::Button>& recordButton() const { return recordButton_; }
    const std::shared_ptr<ui::Button>& flipButton() const { return flipButton_; }
    const std::shared_ptr<ui::Slider>& progressSlider() const { return progressSlider_; }
    const std::shared_ptr<ui::Label>& progressLabel() const { return progressLabel_; }
    const std::shared_ptr<device::AudioRecorder>& recorder() const { return recorder_; }
    const std::shared_ptr<device::AudioPlayer>& player() const { return player_; }
    const std::shared_ptr<gfx::Image>& playImage() const { return playImage_; }
    const std::shared_ptr<gfx::Image>& pauseImage() const { return pauseImage_; }
    const std::shared_ptr<gfx::Image>& stopImage() const { return stopImage_; }
    const std::shared_ptr<gfx::Image>& recordImage() const { return recordImage_; }

    // The buttons' and the slider's actions.
    void previousButtonTapped();
    void playButtonTapped();
    void nextButtonTapped();
    void recordButtonTapped();
    void flipButtonTapped();
    void progressSliderValueChanged();

    void audioRecorderDidFinishRecording(device::AudioRecorder& recorder, bool ok) override;
    void audioPlayerDidFinishPlaying(device::AudioPlayer& player, bool ok) override;

    void layoutSubviews() override;
    std::string className() const override { return "HVAudioRecorderView"; }

private:
    void build();
    std::shared_ptr<ui::Button> makeButton(const char* image, const char* label, void (HVAudioRecorderView::*action)());
    void showProgress(bool slider);
    void replaceTimer(void (HVAudioRecorderView::*tick)());
    void dropTimer();
    void updateRecordingProgress();
    void updatePlayingProgress();
    void enableStepButtons();
    bool isRecording() const { return recorder_ && recordingSound_; }
    bool isPlaying() const { return player_ && player_->isPlaying(); }

    std::weak_ptr<HVAudioRecorderViewDelegate> delegate_;
    std::vector<std::shared_ptr<HVNoteSound>> sounds_;
    std::size_t currentIndex_ = 0;
    double longestRecording_ = LongestRecording;
    std::shared_ptr<device::AudioRecorder> recorder_;
    std::shared_ptr<device::AudioPlayer> player_;
    // The sound being recorded, until its recording is stopped.
    std::shared_ptr<HVNoteSound> recordingSound_;
    std::shared_ptr<fnd::Timer> timer_;
    std::shared_ptr<ui::Button> previousButton_, playButton_, nextButton_, recordButton_, flipButton_;
    std::shared_ptr<ui::Slider> progressSlider_;
    std::shared_ptr<ui::Label> progressLabel_;
    std::shared_ptr<ui::View> progressArea_;
    std::shared_ptr<gfx::Image> playImage_, pauseImage_, stopImage_, recordImage_;
};
