// Where a recording's samples come from: the machine's microphone through SDL2's audio capture, or a
// simulated microphone (a tone, or a sound file) installed by tests, the headless runner or
// --microphone-source. Samples are mono or interleaved 32-bit float at the rate asked at start.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace device {

class SimulatedMicrophone;

class Microphone {
public:
    virtual ~Microphone() = default;
    virtual std::string name() const = 0;
    // False with a reason when nothing can be captured.
    virtual bool start(int sampleRate, int channels, std::string* error) = 0;
    virtual void stop() = 0;
    // Appends the samples captured since the last read (or the start).
    virtual void read(std::vector<float>& out) = 0;

    // The simulated microphone when one is installed, else the machine's.
    static std::shared_ptr<Microphone> defaultMicrophone();
    static void setSimulated(std::shared_ptr<SimulatedMicrophone> microphone);
    static std::shared_ptr<SimulatedMicrophone> simulated();
};

// Hears what it is given, in step with the current Clock: a read gives exactly the samples of the time that
// passed since the start (so that a test's virtual clock decides how long a recording is).
class SimulatedMicrophone : public Microphone {
public:
    // A sine tone (440 Hz unless changed).
    SimulatedMicrophone();
    // "tone", "tone:HZ" or the path of a sound file; null with a reason when the file cannot be read.
    static std::shared_ptr<SimulatedMicrophone> fromSource(const std::string& source, std::string* error);

    void setTone(double frequency, double amplitude = 0.5);
    // The file's sound, then silence; false (and the source unchanged) when it cannot be read.
    bool setFile(const std::string& path, std::string* error);

    std::string name() const override { return "Simulated microphone"; }
    bool start(int sampleRate, int channels, std::string* error) override;
    void stop() override;
    void read(std::vector<float>& out) override;
    bool isCapturing() const { return capturing_; }

private:
    double frequency_ = 440, amplitude_ = 0.5;
    std::string file_;
    std::vector<float> fileSamples_;
    int rate_ = 44100, channels_ = 1;
    bool capturing_ = false;
    double startTime_ = 0;
    // Frames handed out since the start, and since the source began (the tone's phase, the file's place).
    std::size_t given_ = 0, position_ = 0;
};

} // namespace device
