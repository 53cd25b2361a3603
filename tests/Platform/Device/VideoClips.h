// Short video clips written at run time with FFmpeg's own MPEG-4 encoder into a QuickTime file: a left half
// and a right half of two colours, optionally with a quarter turn in the track's header (a phone held
// upright), and a second of silence as sound when asked.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

#include <cstdint>
#include <string>

namespace videoclips {

struct Clip {
    int width = 64, height = 48;
    int frames = 5;
    int fps = 10;
    // Clockwise degrees the player must turn the picture (0 or 90).
    int rotation = 0;
    // Left and right halves, as RGB.
    std::uint8_t left[3] = {220, 20, 20};
    std::uint8_t right[3] = {20, 20, 220};
};

// Full-range RGB to the limited-range YUV of the encoder.
inline void toYuv(const std::uint8_t rgb[3], std::uint8_t& y, std::uint8_t& u, std::uint8_t& v) {
    double r = rgb[0], g = rgb[1], b = rgb[2];
    y = std::uint8_t(16 + 0.257 * r + 0.504 * g + 0.098 * b);
    u = std::uint8_t(128 - 0.148 * r - 0.291 * g + 0.439 * b);
    v = std::uint8_t(128 + 0.439 * r - 0.368 * g - 0.071 * b);
}

inline bool writeClip(const std::string& path, const Clip& clip) {
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "mov", path.c_str()) < 0)
        return false;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->width = clip.width;
    codec->height = clip.height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, clip.fps};
    codec->framerate = AVRational{clip.fps, 1};
    codec->gop_size = 1;
    codec->bit_rate = 2'000'000;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(codec, encoder, nullptr) >= 0;
    ok = ok && avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
    stream->time_base = codec->time_base;
    if (ok && clip.rotation != 0) {
        auto* matrix = reinterpret_cast<std::int32_t*>(
            av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
        // The QuickTime muxer writes the matrix into the track header as it stands, and the demuxer reads
        // the header back transposed: a clockwise turn on reading is stated here as that angle.
        av_display_rotation_set(matrix, clip.rotation);
    }
    ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    ok = ok && avformat_write_header(format, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = clip.width;
    frame->height = clip.height;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    AVPacket* packet = av_packet_alloc();
    std::uint8_t yl, ul, vl, yr, ur, vr;
    toYuv(clip.left, yl, ul, vl);
    toYuv(clip.right, yr, ur, vr);
    auto drain = [&] {
        while (avcodec_receive_packet(codec, packet) == 0) {
            // Each picture lasts a frame: without it the muxer gives the last one no time, and readers drop it.
            if (packet->duration == 0)
                packet->duration = 1;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            ok = av_interleaved_write_frame(format, packet) >= 0 && ok;
        }
    };
    for (int i = 0; ok && i < clip.frames; ++i) {
        av_frame_make_writable(frame);
        for (int y = 0; y < clip.height; ++y)
            for (int x = 0; x < clip.width; ++x)
                frame->data[0][y * frame->linesize[0] + x] = x < clip.width / 2 ? yl : yr;
        for (int y = 0; y < clip.height / 2; ++y)
            for (int x = 0; x < clip.width / 2; ++x) {
                bool leftHalf = x < clip.width / 4;
                frame->data[1][y * frame->linesize[1] + x] = leftHalf ? ul : ur;
                frame->data[2][y * frame->linesize[2] + x] = leftHalf ? vl : vr;
            }
        frame->pts = i;
        ok = avcodec_send_frame(codec, frame) >= 0 && ok;
        drain();
    }
    avcodec_send_frame(codec, nullptr);
    drain();
    if (format->pb) {
        ok = av_write_trailer(format) >= 0 && ok;
        avio_closep(&format->pb);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_free_context(format);
    return ok;
}

} // namespace videoclips
