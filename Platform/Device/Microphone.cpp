/*
 * Supplies recorded samples by polling: a caller starts a microphone, reads repeatedly to append
 * what has come in, then stops it. One implementation drains SDL's capture queue; the other
 * computes its samples from the time passed on the current clock, as a sine or out of a decoded
 * file. An installed simulated microphone sits in a process-wide slot and takes precedence over
 * the machine's. The mutex covers that slot alone, not the state of a microphone.
 */
#include "Platform/Device/Microphone.h"

#include "Platform/Device/AudioFileDecoder.h"
#include "Platform/Device/SDLAudio.h"
#include "Platform/Foundation/Clock.h"

#include <cmath>
#include <mutex>
#include <numbers>

namespace device {

namespace {

std::mutex& installedMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the slot itself, so the caller holds installedMutex() while using it.
std::shared_ptr<SimulatedMicrophone>& installed() {
    static std::shared_ptr<SimulatedMicrophone> microphone;
    return microphone;
}

// The machine's microphone: SDL's capture queue, drained at each read.
class SDLMicrophone : public Microphone {
public:
    ~SDLMicrophone() override { stop(); }
    std::string name() const override { return "Microphone"; }
    bool start(int sampleRate, int channels, std::string* error) override {
        if (device_ == 0)
            device_ = sdlaudio::openCapture(sampleRate, channels, error);
        if (device_ == 0)
            return false;
        // SDL opens a device paused; nothing is captured until this call.
        sdlaudio::setPaused(device_, false);
        return true;
    }
    void stop() override {
        if (device_ != 0)
            sdlaudio::close(device_);
        device_ = 0;
    }
    void read(std::vector<float>& out) override {
        if (device_ == 0)
            return;
        float buffer[4096];
        // One round takes at most 16384 bytes (4096 floats). With 20000 bytes queued, the rounds
        // give 16384, then 3616 (904 samples), and the loop ends when the queue answers 0.
        while (std::size_t bytes = sdlaudio::dequeue(device_, buffer, sizeof buffer))
            out.insert(out.end(), buffer, buffer + bytes / sizeof(float));
    }

private:
    std::uint32_t device_ = 0;
};

} // namespace

std::shared_ptr<Microphone> Microphone::defaultMicrophone() {
    if (auto simulated = Microphone::simulated())
        return simulated;
    return std::make_shared<SDLMicrophone>();
}

void Microphone::setSimulated(std::shared_ptr<SimulatedMicrophone> microphone) {
    std::lock_guard lock(installedMutex());
    installed() = std::move(microphone);
}

std::shared_ptr<SimulatedMicrophone> Microphone::simulated() {
    std::lock_guard lock(installedMutex());
    return installed();
}

SimulatedMicrophone::SimulatedMicrophone() = default;

std::shared_ptr<SimulatedMicrophone> SimulatedMicrophone::fromSource(const std::string& source,
                                                                     std::string* error) {
    auto microphone = std::make_shared<SimulatedMicrophone>();
    if (source == "tone")
        return microphone;
    if (source.rfind("tone:", 0) == 0) {
        char* end = nullptr;
        double frequency = std::strtod(source.c_str() + 5, &end);
        // The whole rest must be a number: "tone:880" passes, "tone:440Hz" stops at the H and is
        // refused. The negated comparison also refuses NaN, and "tone:" alone, which parses as 0.
        if (!end || *end || !(frequency > 0)) {
            if (error)
                *error = "not a frequency: " + source.substr(5);
            return nullptr;
        }
        microphone->setTone(frequency);
        return microphone;
    }
    // Anything else is taken as a path, so a file called "tone" has to be given as "./tone".
    if (!microphone->setFile(source, error))
        return nullptr;
    return microphone;
}

void SimulatedMicrophone::setTone(double frequency, double amplitude) {
    frequency_ = frequency;
    amplitude_ = amplitude;
    // An empty file_ is what makes read produce the sine.
    file_.clear();
    fileSamples_.clear();
}

bool SimulatedMicrophone::setFile(const std::string& path, std::string* error) {
    // Checked now, read at the start (in the rate and channels the recording asks for).
    if (!AudioFileDecoder::open(path, rate_, channels_, error))
        return false;
    file_ = path;
    fileSamples_.clear();
    position_ = 0;
    return true;
}

bool SimulatedMicrophone::start(int sampleRate, int channels, std::string* error) {
    // The decoded sound is kept between recordings of the same format, and position_ with it, so
    // the next recording goes on where the last one ended. Another rate or channel count decodes
    // afresh and begins at the start, as the old place counted frames of the old rate.
    if (!file_.empty() && (fileSamples_.empty() || sampleRate != rate_ || channels != channels_)) {
        auto decoder = AudioFileDecoder::open(file_, sampleRate, channels, error);
        if (!decoder)
            return false;
        fileSamples_.clear();
        while (decoder->read(44100, fileSamples_) > 0) {
        }
        position_ = 0;
    }
    rate_ = sampleRate;
    channels_ = channels;
    capturing_ = true;
    startTime_ = fnd::Clock::current()->now();
    given_ = 0;
    return true;
}

void SimulatedMicrophone::stop() {
    capturing_ = false;
}

void SimulatedMicrophone::read(std::vector<float>& out) {
    if (!capturing_)
        return;
    double elapsed = fnd::Clock::current()->now() - startTime_;
    // The total due since the start is worked out, not the step since the last read, so rounding
    // does not add up over many reads. At 44100 Hz, 0.5 s makes 22050 frames due; with 22000
    // already given, 50 are appended. The small addend keeps a product just under a whole number
    // from losing a frame.
    auto due = std::size_t(std::floor(elapsed * rate_ + 1e-6));
    if (due <= given_)
        return;
    std::size_t count = due - given_;
    const auto ch = std::size_t(channels_);
    out.reserve(out.size() + count * ch);
    for (std::size_t i = 0; i < count; ++i, ++position_) {
        for (std::size_t c = 0; c < ch; ++c) {
            if (!file_.empty()) {
                // Samples are interleaved: in stereo, channel 1 of frame 3 is at 3 * 2 + 1 = 7.
                // Past the end of the file comes silence.
                std::size_t at = position_ * ch + c;
                out.push_back(at < fileSamples_.size() ? fileSamples_[at] : 0.0f);
            } else {
                // The phase follows position_, which runs on from read to read, so the sine has no
                // jump where two reads meet.
                double t = double(position_) / rate_;
                out.push_back(float(amplitude_ * std::sin(2 * std::numbers::pi * frequency_ * t)));
            }
        }
    }
    given_ = due;
}

} // namespace device
