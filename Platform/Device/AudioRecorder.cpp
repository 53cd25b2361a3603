/*
 * Moves microphone samples into an AAC file in small steps and keeps count of the frames recorded.
 * pump() is the one place where samples are read, metered, written and counted; the timer calls
 * it, and so do the calls that need fresh numbers or are about to stop. Pausing keeps the writer
 * open so that record() goes on in the same file, while finish() closes it and posts the outcome
 * to the delegate.
 */
#include "Platform/Device/AudioRecorder.h"

#include "Platform/Device/AacCafWriter.h"
#include "Platform/Device/Microphone.h"
#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <cmath>

namespace device {

namespace {

// How often captured samples move to the encoder.
constexpr double RecorderPumpInterval = 0.05;

// An amplitude of 0.5 gives about -6 dB and 1.0 gives 0. The threshold 1e-8 is exactly -160 dB, so
// the logarithm is not taken of zero.
float decibels(double level) {
    return level > 1e-8 ? float(std::max(-160.0, 20 * std::log10(level))) : -160.0f;
}

} // namespace

AudioRecorder::AudioRecorder(std::string path, RecordingSettings settings)
    : path_(std::move(path)), settings_(std::move(settings)) {}

AudioRecorder::~AudioRecorder() {
    if (timer_)
        timer_->invalidate();
    if (microphone_)
        microphone_->stop();
}

std::shared_ptr<AudioRecorder> AudioRecorder::create(std::string path, RecordingSettings settings,
                                                     std::string* error) {
    // The code is compared with its trailing space. One or two channels and at least 8000 Hz are
    // accepted, so pump() can divide by the channel count.
    if (settings.formatID != "aac " || settings.channels < 1 || settings.channels > 2 || settings.sampleRate < 8000) {
        if (error)
            *error = "unsupported recording settings";
        return nullptr;
    }
    return std::shared_ptr<AudioRecorder>(new AudioRecorder(std::move(path), std::move(settings)));
}

bool AudioRecorder::prepareToRecord() {
    // An open writer means a prepared or paused recording: it is kept, and frames_ goes on
    // counting from where it was.
    if (writer_)
        return true;
    writer_ = AacCafWriter::create(path_, int(settings_.sampleRate), settings_.channels, settings_.encoderBitRate,
                                   &error_);
    frames_ = 0;
    return writer_ != nullptr;
}

bool AudioRecorder::record() {
    if (recording_)
        return true;
    if (!prepareToRecord())
        return false;
    if (!microphone_)
        microphone_ = Microphone::defaultMicrophone();
    // If the microphone refuses, the writer stays open and a later record() uses it again.
    if (!microphone_->start(int(settings_.sampleRate), settings_.channels, &error_))
        return false;
    recording_ = true;
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    timer_ = fnd::RunLoop::main().addTimer(RecorderPumpInterval, true, [weak](fnd::Timer&) {
        if (auto recorder = weak.lock())
            recorder->pump();
    });
    return true;
}

bool AudioRecorder::recordForDuration(double seconds) {
    // Counted from the start of the file, not from this call, and left in place by record(), so
    // resuming after a pause keeps the limit. Zero or less means no limit.
    limit_ = seconds;
    return record();
}

void AudioRecorder::pump() {
    if (!recording_ || !microphone_ || !writer_)
        return;
    samples_.clear();
    microphone_->read(samples_);
    const auto ch = std::size_t(settings_.channels);
    std::size_t frames = samples_.size() / ch;
    bool limitReached = false;
    if (limit_ > 0) {
        auto most = std::int64_t(std::llround(limit_ * settings_.sampleRate));
        if (frames_ + std::int64_t(frames) >= most) {
            // Cuts the last batch to fit. With a limit of 1 s at 44100 Hz, 43000 frames written
            // and 2205 arriving, 1100 are kept and the recording ends.
            frames = std::size_t(std::max<std::int64_t>(0, most - frames_));
            limitReached = true;
        }
    }
    if (metering_ && frames > 0) {
        double sum = 0, top = 0;
        for (std::size_t i = 0; i < frames * ch; ++i) {
            sum += double(samples_[i]) * samples_[i];
            top = std::max(top, double(std::fabs(samples_[i])));
        }
        // Root mean square over the samples of all channels together. With no new frames the
        // previous readings stay.
        average_ = decibels(std::sqrt(sum / double(frames * ch)));
        peak_ = decibels(top);
    }
    if (frames > 0 && !writer_->write(samples_.data(), frames))
        error_ = "the recording could not be written";
    frames_ += std::int64_t(frames);
    if (limitReached)
        finish(true);
}

void AudioRecorder::updateMeters() {
    pump();
}

double AudioRecorder::currentTime() {
    // This may reach the limit and end the recording. The count survives finish(), so the length
    // can still be read afterwards.
    pump();
    return double(frames_) / settings_.sampleRate;
}

void AudioRecorder::pause() {
    if (!recording_)
        return;
    // Has to come before recording_ is cleared, since pump() does nothing after that and the
    // samples still held by the microphone would not be written.
    pump();
    recording_ = false;
    microphone_->stop();
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

void AudioRecorder::stop() {
    if (recording_)
        pump();
    // The pump above may have reached the limit and finished already; writer_ is then empty and
    // the delegate is not told twice. A paused recording still has its writer and is closed here.
    if (writer_)
        finish(true);
}

void AudioRecorder::finish(bool notify) {
    recording_ = false;
    if (microphone_)
        microphone_->stop();
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    // error_ is looked at as well as the writer's answer, because a failed write in pump() only
    // leaves its text there.
    bool ok = writer_ && writer_->finish(&error_) && error_.empty();
    writer_.reset();
    if (!notify)
        return;
    // Told after the call that ended it, as the platform does, so that the caller's own state is settled.
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    fnd::RunLoop::main().post([weak, ok] {
        auto recorder = weak.lock();
        if (!recorder)
            return;
        if (auto delegate = recorder->delegate_.lock())
            delegate->audioRecorderDidFinishRecording(*recorder, ok);
    });
}

} // namespace device
