#include "Platform/Device/MediaStream.h"

#include "Platform/Device/FFmpegLog.h"

#include <cstdint>

namespace device {

MediaStream::~MediaStream() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
}

std::string MediaStream::open(const std::string& path, AVMediaType type) {
    quietFFmpegLog();
    if (int code = avformat_open_input(&format, path.c_str(), nullptr, nullptr); code < 0)
        return ffmpegErrorText(code);
    if (int code = avformat_find_stream_info(format, nullptr); code < 0)
        return ffmpegErrorText(code);
    const AVCodec* decoder = nullptr;
    index = av_find_best_stream(format, type, -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
        return type == AVMEDIA_TYPE_AUDIO ? "no sound in it" : "no video in it";
    codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream()->codecpar);
    if (int code = avcodec_open2(codec, decoder, nullptr); code < 0)
        return ffmpegErrorText(code);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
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

bool MediaStream::decodeNext() {
    while (true) {
        int got = avcodec_receive_frame(codec, frame);
        if (got == 0)
            return true;
        if (got != AVERROR(EAGAIN) || ended)
            return false;
        if (av_read_frame(format, packet) < 0) {
            // What the decoder still holds comes out after this.
            ended = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        if (packet->stream_index == index)
            avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
    }
}

bool MediaStream::rewind() {
    std::int64_t start = stream()->start_time == AV_NOPTS_VALUE ? 0 : stream()->start_time;
    if (av_seek_frame(format, index, start, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(format, index, INT64_MIN, start, start, 0) < 0)
        return false;
    avcodec_flush_buffers(codec);
    ended = false;
    return true;
}

} // namespace device
