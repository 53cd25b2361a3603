// Reads a sound file of any format FFmpeg knows (CAF with AAC, WAV, ...) as interleaved 32-bit float samples
// at the sample rate and channel count asked for, converting as needed. Used by the player and by the
// simulated microphone that plays a file into a recording.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace device {

class AudioFileDecoder {
public:
    // Null with a reason when the file cannot be read as sound.
    static std::unique_ptr<AudioFileDecoder> open(const std::string& path, int sampleRate, int channels,
                                                  std::string* error);
    ~AudioFileDecoder();

    int sampleRate() const;
    int channels() const;
    // The file's own description: codec name ("aac"), sample rate and channels.
    std::string codecName() const;
    int sourceSampleRate() const;
    int sourceChannels() const;
    // Seconds, as the container states it (0 when it does not).
    double duration() const;

    // Appends up to `frames` frames to `out`; answers how many (0 at the end of the file).
    std::size_t read(std::size_t frames, std::vector<float>& out);
    // The next read starts at that time; false when the file cannot seek.
    bool seek(double seconds);
    // Seconds of the next frame read.
    double position() const;

    struct State;

private:
    explicit AudioFileDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace device
