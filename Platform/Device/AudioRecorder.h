// Records the microphone into a file: AAC in a CAF file, with the settings given as a value, paced by a
// timer of the main loop that moves the captured samples to the encoder. Runs on the main thread; its
// delegate hears there when a recording ended (stopped, or its longest duration reached).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fnd {
class Timer;
}

namespace device {

class AacCafWriter;
class AudioRecorder;
class Microphone;

struct RecordingSettings {
    // The format's four-character code: only "aac " is written.
    std::string formatID = "aac ";
    double sampleRate = 44100;
    int channels = 1;
    int encoderBitRate = 128000;
    // 0 (lowest) to 127 (highest): the native encoder works at its bit rate, so this is kept as asked.
    int encoderQuality = 127;
    bool operator==(const RecordingSettings&) const = default;
};

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    // The recording ended (stop(), or the duration of recordForDuration reached); `ok` is false when the
    // file could not be written.
    virtual void audioRecorderDidFinishRecording(AudioRecorder& recorder, bool ok) {
        (void)recorder;
        (void)ok;
    }
};

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
public:
    // Null with a reason when the settings ask for a format other than AAC.
    static std::shared_ptr<AudioRecorder> create(std::string path, RecordingSettings settings, std::string* error);
    ~AudioRecorder();

    const std::string& path() const { return path_; }
    const RecordingSettings& settings() const { return settings_; }
    void setDelegate(std::weak_ptr<AudioRecorderDelegate> delegate) { delegate_ = std::move(delegate); }
    bool isMeteringEnabled() const { return metering_; }
    void setMeteringEnabled(bool enabled) { metering_ = enabled; }

    // Creates the file; false with the reason in lastError().
    bool prepareToRecord();
    // Starts or resumes; false when the microphone or the file refuses.
    bool record();
    // As record(), ending by itself once `seconds` are recorded.
    bool recordForDuration(double seconds);
    void pause();
    // Ends the recording and closes the file; the delegate is told.
    void stop();
    bool isRecording() const { return recording_; }
    // Seconds recorded so far (the samples captured until now included).
    double currentTime();
    // Decibels (0 is full scale, -160 silence) of the last samples, when metering.
    void updateMeters();
    float averagePower() const { return average_; }
    float peakPower() const { return peak_; }
    const std::string& lastError() const { return error_; }

private:
    AudioRecorder(std::string path, RecordingSettings settings);
    void pump();
    void finish(bool notify);

    std::string path_;
    RecordingSettings settings_;
    std::weak_ptr<AudioRecorderDelegate> delegate_;
    std::shared_ptr<Microphone> microphone_;
    std::unique_ptr<AacCafWriter> writer_;
    std::shared_ptr<fnd::Timer> timer_;
    std::vector<float> samples_;
    std::int64_t frames_ = 0;
    double limit_ = 0;
    bool metering_ = false;
    bool recording_ = false;
    float average_ = -160, peak_ = -160;
    std::string error_;
};

} // namespace device
