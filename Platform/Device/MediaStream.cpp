/*
 * Decodes one sound or video stream of a file through FFmpeg, a frame at a time. open() must
 * succeed before the other methods, which use the format and codec unchecked. Each decodeNext()
 * overwrites the same frame, so callers take what they need before the next call.
 */
#include "Platform/Device/MediaStream.h"

#include <cstdint>

namespace device {

MediaStream::~MediaStream() {
    // Nothing was made when FFmpeg could not be loaded.
    if (!format && !codec && !packet && !frame)
        return;
    // These calls accept null pointers, so an open() that failed halfway is cleaned up here too.
    ffmpeg().av_frame_free(&frame);
    ffmpeg().av_packet_free(&packet);
    ffmpeg().avcodec_free_context(&codec);
    ffmpeg().avformat_close_input(&format);
}

// Returns an empty string on success, otherwise the reason.
std::string MediaStream::open(const std::string& path, AVMediaType type) {
    if (!ffmpeg().error.empty())
        return ffmpeg().error;
    if (int code = ffmpeg().avformat_open_input(&format, path.c_str(), nullptr, nullptr); code < 0)
        return ffmpegErrorText(code);
    if (int code = ffmpeg().avformat_find_stream_info(format, nullptr); code < 0)
        return ffmpegErrorText(code);
    const AVCodec* decoder = nullptr;
    index = ffmpeg().av_find_best_stream(format, type, -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
        return type == AVMEDIA_TYPE_AUDIO ? "no sound in it" : "no video in it";
    codec = ffmpeg().avcodec_alloc_context3(decoder);
    // The decoder needs the stream's parameters before it is opened.
    ffmpeg().avcodec_parameters_to_context(codec, stream()->codecpar);
    if (int code = ffmpeg().avcodec_open2(codec, decoder, nullptr); code < 0)
        return ffmpegErrorText(code);
    packet = ffmpeg().av_packet_alloc();
    frame = ffmpeg().av_frame_alloc();
    return {};
}

double MediaStream::duration() const {
    const AVStream* s = stream();
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
        return double(s->duration) * av_q2d(s->time_base);
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return double(format->duration) / AV_TIME_BASE;
    return 0;
}

// Asks the decoder first and reads a packet only when it wants more input, since one packet may
// yield several frames or none.
bool MediaStream::decodeNext() {
    while (true) {
        int got = ffmpeg().avcodec_receive_frame(codec, frame);
        if (got == 0)
            return true;
        if (got != AVERROR(EAGAIN) || ended)
            return false;
        if (ffmpeg().av_read_frame(format, packet) < 0) {
            // What the decoder still holds comes out after this.
            ended = true;
            ffmpeg().avcodec_send_packet(codec, nullptr);
            continue;
        }
        if (packet->stream_index == index)
            ffmpeg().avcodec_send_packet(codec, packet);
        // Releases the packet's data before the next read, also for packets of other streams.
        ffmpeg().av_packet_unref(packet);
    }
}

bool MediaStream::rewind() {
    std::int64_t start = stream()->start_time == AV_NOPTS_VALUE ? 0 : stream()->start_time;
    if (ffmpeg().av_seek_frame(format, index, start, AVSEEK_FLAG_BACKWARD) < 0 &&
        ffmpeg().avformat_seek_file(format, index, INT64_MIN, start, start, 0) < 0)
        return false;
    // Flushing also ends the decoder's draining state; without it, no frames would follow a rewind
    // from the end.
    ffmpeg().avcodec_flush_buffers(codec);
    ended = false;
    return true;
}

} // namespace device
