/*
 * Paints a short animation with cairo on one reused surface and passes each picture through
 * swscale, the VP8 encoder and the WebM muxer before the next is drawn, so memory does not grow
 * with the length. The FFmpeg objects sit in owning pointers with a shared deleter, so an early
 * return frees them. The calls follow the order FFmpeg needs: options, open, stream, header,
 * frames, flush, trailer.
 */
#include "tools/demoevent/Video.h"

#include <cairo.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <memory>

namespace demoevent {

namespace {

// Gives 36 frames. Width and height stay even because 4:2:0 chroma halves both.
constexpr int width = 320, height = 180, framesPerSecond = 12, seconds = 3;

// One frame: the fair's colours, a visitor's dot walking along the booths and the time elapsed.
void drawFrame(cairo_t* cr, int frame) {
    // Runs from 0 to 35/36, so the dot goes from x 20 to about 292 and stops short of 300.
    const double t = double(frame) / (framesPerSecond * seconds);
    cairo_set_source_rgb(cr, 0.11, 0.23, 0.36);
    cairo_paint(cr);
    for (int column = 0; column < 6; ++column)
        for (int row = 0; row < 2; ++row) {
            cairo_rectangle(cr, 20 + column * 48, 30 + row * 70, 36, 44);
            cairo_set_source_rgb(cr, 0.86, 0.9, 0.94);
            cairo_fill(cr);
        }
    cairo_set_source_rgb(cr, 1.0, 0.8, 0.2);
    cairo_arc(cr, 20 + t * 280, 90 + 8 * std::sin(t * 12), 9, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 16);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 20, 168);
    char text[64];
    // Integer division keeps whole seconds: frames 0 to 11 show 0:00 and the last, 35, shows 0:02.
    std::snprintf(text, sizeof text, "Sarvik Makers Fair  0:%02d", frame / framesPerSecond);
    cairo_show_text(cr, text);
}

struct Closer {
    void operator()(AVFormatContext* format) const {
        // The file handle is a field of the context, so it must be closed before the context is
        // freed. Formats flagged AVFMT_NOFILE have no handle of ours to close.
        if (format && !(format->oformat->flags & AVFMT_NOFILE))
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
    // The free functions take the pointer's address and null it; here that is the parameter, a
    // copy.
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
    void operator()(SwsContext* scale) const { sws_freeContext(scale); }
};
template <class T> using Owned = std::unique_ptr<T, Closer>;

// Returns false in every case, so a caller can report and leave in one statement. With code 0 the
// message has no FFmpeg reason after it.
bool failed(std::string* error, const char* what, int code = 0) {
    if (error) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        if (code)
            av_strerror(code, text, sizeof text);
        *error = std::string(what) + (code ? std::string(": ") + text : std::string());
    }
    return false;
}

// Hands the encoder's waiting packets to the file.
int drain(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVPacket* packet) {
    int result;
    // Ends with EAGAIN when the encoder wants another frame, or with EOF once it has been flushed;
    // both count as success below.
    while ((result = avcodec_receive_packet(codec, packet)) == 0) {
        // The encoder counts in twelfths of a second, the WebM muxer in milliseconds: a timestamp
        // of 12 becomes 1000.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, ready for the next
        // round.
        if (int written = av_interleaved_write_frame(format, packet); written < 0)
            return written;
    }
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? 0 : result;
}

} // namespace

bool writeDemoVideo(const std::filesystem::path& video, const std::filesystem::path& still, std::string* error) {
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* encoder = avcodec_find_encoder_by_name("libvpx");
    if (!encoder)
        return failed(error, "no VP8 encoder in this FFmpeg");
    AVFormatContext* rawFormat = nullptr;
    if (int code = avformat_alloc_output_context2(&rawFormat, nullptr, "webm", video.c_str()); code < 0)
        return failed(error, "cannot make a WebM file", code);
    Owned<AVFormatContext> format(rawFormat);
    Owned<AVCodecContext> codec(avcodec_alloc_context3(encoder));
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = {1, framesPerSecond};
    codec->framerate = {framesPerSecond, 1};
    codec->gop_size = framesPerSecond;
    codec->bit_rate = 150000;
    // The same bytes on every run: one thread, no time-dependent choices.
    codec->thread_count = 1;
    av_opt_set(codec->priv_data, "deadline", "good", 0);
    // Has to be set before avcodec_open2, which decides there where the codec headers go.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int code = avcodec_open2(codec.get(), encoder, nullptr); code < 0)
        return failed(error, "cannot open the VP8 encoder", code);
    AVStream* stream = avformat_new_stream(format.get(), nullptr);
    if (!stream)
        return failed(error, "cannot add the video stream");
    // This is a request: avformat_write_header may choose another unit, which is why drain
    // rescales.
    stream->time_base = codec->time_base;
    avcodec_parameters_from_context(stream->codecpar, codec.get());
    // No muxer version or dates in the file: it is committed and must not change between runs.
    format->flags |= AVFMT_FLAG_BITEXACT;
    codec->flags |= AV_CODEC_FLAG_BITEXACT;
    if (int code = avio_open(&format->pb, video.c_str(), AVIO_FLAG_WRITE); code < 0)
        return failed(error, "cannot write the video", code);
    if (int code = avformat_write_header(format.get(), nullptr); code < 0)
        return failed(error, "cannot write the video's header", code);

    Owned<AVFrame> frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (int code = av_frame_get_buffer(frame.get(), 0); code < 0)
        return failed(error, "cannot make a frame", code);
    Owned<AVPacket> packet(av_packet_alloc());
    // Cairo's RGB24 pixel is a 32-bit word, on a little-endian machine blue, green, red and an
    // unused byte, which is the layout of BGRA.
    Owned<SwsContext> scale(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                                           SWS_BILINEAR | SWS_BITEXACT, nullptr, nullptr, nullptr));
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    auto* cr = cairo_create(surface);
    int result = 0;
    // An error ends the loop instead of returning, so the cairo objects, which have no owning
    // pointer, are still destroyed below.
    for (int index = 0; index < framesPerSecond * seconds && result >= 0; ++index) {
        drawFrame(cr, index);
        // Cairo must finish its drawing before the pixels are read directly.
        cairo_surface_flush(surface);
        if (index == framesPerSecond)
            cairo_surface_write_to_png(surface, still.c_str());
        const uint8_t* source[] = {cairo_image_surface_get_data(surface)};
        const int stride[] = {cairo_image_surface_get_stride(surface)};
        // The encoder may still hold the last picture's buffer; the frame then gets a new one
        // instead of overwriting it.
        av_frame_make_writable(frame.get());
        sws_scale(scale.get(), source, stride, 0, height, frame->data, frame->linesize);
        frame->pts = index;
        result = avcodec_send_frame(codec.get(), frame.get());
        if (result >= 0)
            result = drain(codec.get(), format.get(), stream, packet.get());
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // A null frame ends the input, so the encoder releases the pictures it held back.
    if (result >= 0)
        result = avcodec_send_frame(codec.get(), nullptr);
    if (result >= 0)
        result = drain(codec.get(), format.get(), stream, packet.get());
    if (result < 0)
        return failed(error, "cannot encode the video", result);
    if (int code = av_write_trailer(format.get()); code < 0)
        return failed(error, "cannot finish the video", code);
    return true;
}

} // namespace demoevent
