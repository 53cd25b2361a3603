// One stream of a media file opened for decoding with FFmpeg: the file, its best stream of a kind, that
// stream's decoder, and its frames in order. The sound and video readers of this layer are built on it.
#pragma once

#include "Platform/Device/FFmpegLibrary.h"

#include <string>

namespace device {

struct MediaStream {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int index = -1;
    bool ended = false;

    MediaStream() = default;
    MediaStream(const MediaStream&) = delete;
    MediaStream& operator=(const MediaStream&) = delete;
    ~MediaStream();

    // Empty when the file's stream of that kind is ready to decode, else the reason.
    std::string open(const std::string& path, AVMediaType type);
    AVStream* stream() const { return format->streams[index]; }
    // Seconds, as the container states them (0 when it does not).
    double duration() const;
    // The next frame into `frame` (the caller unreferences it); false at the end of the stream.
    bool decodeNext();
    // Back to the stream's first packet; the decoder forgets what it held.
    bool rewind();
};

} // namespace device
