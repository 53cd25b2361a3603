/*
 * Keeps a playing position from the clock and feeds decoded samples to an output a little ahead of
 * it. play() seeks the decoder to the stored position, notes the clock and starts a repeating
 * timer; pump() then tops up the output on each tick and ends playback once the position reaches
 * the duration. Pausing or seeking folds the position back into startPosition_, so the clock pair
 * and the decoder have to be moved together.
 */
#include "Platform/Device/AudioPlayer.h"

#include "Platform/Device/AudioFileDecoder.h"
#include "Platform/Device/SDLAudio.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace device {

namespace {

constexpr int OutputRate = 44100;
constexpr int OutputChannels = 2;
constexpr double PumpInterval = 0.05;
// How far ahead of the position the output is fed.
constexpr double Lead = 0.25;

std::atomic<bool>& silentOutput() {
    static std::atomic<bool> silent{false};
    return silent;
}

double clockNow() {
    return fnd::Clock::current()->now();
}

} // namespace

void AudioPlayer::setUsesSilentOutput(bool silent) {
    silentOutput() = silent;
}

bool AudioPlayer::usesSilentOutput() {
    return silentOutput();
}

std::shared_ptr<AudioPlayer> AudioPlayer::create(const std::string& path, std::string* error) {
    auto decoder = AudioFileDecoder::open(path, OutputRate, OutputChannels, error);
    if (!decoder)
        return nullptr;
    // The constructor is private, so make_shared could not reach it; shared ownership is needed
    // because play() calls weak_from_this().
    auto player = std::shared_ptr<AudioPlayer>(new AudioPlayer());
    player->duration_ = decoder->duration();
    player->decoder_ = std::move(decoder);
    return player;
}

AudioPlayer::~AudioPlayer() {
    if (timer_)
        timer_->invalidate();
    closeOutput();
}

void AudioPlayer::closeOutput() {
    if (output_ != 0)
        sdlaudio::close(output_);
    output_ = 0;
}

double AudioPlayer::currentTime() const {
    // Started at 3.0 s when the clock read 100, a clock of 102.5 gives 5.5 s. The clamp keeps late
    // ticks from reporting a time past the end.
    double position = playing_ ? startPosition_ + (clockNow() - startClock_) : startPosition_;
    return std::clamp(position, 0.0, duration_);
}

void AudioPlayer::setCurrentTime(double seconds) {
    startPosition_ = std::clamp(seconds, 0.0, duration_);
    startClock_ = clockNow();
    decoder_->seek(startPosition_);
    // What the output still holds belongs to the old position.
    if (output_ != 0) {
        closeOutput();
        if (playing_)
            output_ = sdlaudio::openPlayback(OutputRate, OutputChannels, nullptr);
        if (output_ != 0)
            sdlaudio::setPaused(output_, false);
    }
}

void AudioPlayer::setVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
}

bool AudioPlayer::play() {
    if (playing_)
        return true;
    if (startPosition_ >= duration_ && duration_ > 0)
        setCurrentTime(0);
    if (!silentOutput()) {
        output_ = sdlaudio::openPlayback(OutputRate, OutputChannels, nullptr);
        if (output_ != 0)
            sdlaudio::setPaused(output_, false);
    }
    // The decoder had run up to Lead ahead of the position when the output was closed, so it goes
    // back to decode that stretch again.
    decoder_->seek(startPosition_);
    playing_ = true;
    startClock_ = clockNow();
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    timer_ = fnd::RunLoop::main().addTimer(PumpInterval, true, [weak](fnd::Timer&) {
        if (auto player = weak.lock())
            player->pump();
    });
    pump();
    return true;
}

void AudioPlayer::pump() {
    if (!playing_)
        return;
    double now = currentTime();
    // Feeds the output up to a little ahead of the position.
    double fed = decoder_->position();
    if (fed < now + Lead) {
        // On the first pump from 0 this asks for 0.25 * 44100 = 11025 frames; a tick 0.05 s later
        // needs about 2205 more.
        auto frames = std::size_t(std::ceil((now + Lead - fed) * OutputRate));
        buffer_.clear();
        std::size_t got = decoder_->read(frames, buffer_);
        if (got > 0 && output_ != 0) {
            // Volume is applied as samples are queued, so a change is not heard in what was queued
            // before it.
            for (auto& sample : buffer_)
                sample *= volume_;
            sdlaudio::enqueue(output_, buffer_.data(), buffer_.size() * sizeof(float));
        }
        delivered_ += std::int64_t(got);
    }
    if (now >= duration_) {
        // Playback is fully stopped before the delegate hears of it, so the delegate may call
        // play() at once, which rewinds from the end.
        pause();
        startPosition_ = duration_;
        if (auto delegate = delegate_.lock())
            delegate->audioPlayerDidFinishPlaying(*this, true);
    }
}

void AudioPlayer::pause() {
    if (!playing_)
        return;
    // Read while playing_ is still true; afterwards currentTime() would answer the old
    // startPosition_.
    startPosition_ = currentTime();
    playing_ = false;
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    closeOutput();
}

void AudioPlayer::stop() {
    pause();
}

} // namespace device
