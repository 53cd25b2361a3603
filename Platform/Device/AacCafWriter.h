// Encodes sound with FFmpeg's native AAC encoder into a Core Audio Format file. FFmpeg's own CAF muxer
// refuses AAC, so the file's chunks are written here: the header, "desc" (the "aac " format, 1,024 frames a
// packet), "kuki" (an esds holding the encoder's AudioSpecificConfig), "data" with the packets as they come,
// and at the end "pakt" (the packet sizes, the valid, priming and remainder frames).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace device {

class AacCafWriter {
public:
    // Creates (or replaces) the file; null with a reason when the encoder or the file cannot be opened.
    static std::unique_ptr<AacCafWriter> create(const std::string& path, int sampleRate, int channels,
                                                int bitRate, std::string* error);
    ~AacCafWriter();

    // Interleaved float samples in [-1, 1]; false once writing failed.
    bool write(const float* samples, std::size_t frames);
    // Encodes what is left, writes the packet table and closes the file. A last part of a packet (under
    // 1,024 frames, 23 ms at 44.1 kHz) is left out: the file's packets then hold the frames written and the
    // encoder's priming, and readers that count whole packets (FFmpeg's CAF demuxer) find the length
    // within one packet. Called by the destructor when not called before.
    bool finish(std::string* error = nullptr);

    // Frames encoded so far (whole packets).
    std::int64_t framesWritten() const;
    const std::string& path() const;

    struct State;

private:
    explicit AacCafWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace device
