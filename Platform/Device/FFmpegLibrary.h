// FFmpeg's functions, loaded when a sound or video file is first read or written rather than at the start:
// its libraries bring about seventy others. Its own messages (encoder statistics, a damaged file's
// complaints) stay quiet: the layers that call it report what went wrong themselves, in the words of its
// error codes.
#pragma once

#include "Platform/Foundation/DynamicLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

// The single list of FFmpeg functions kept in the table. It is expanded twice, with X as a macro
// taking one function name: once in the struct below to declare the members, and once in load() to
// look the functions up, so a name added here gets both. Each name must be spelt as its header
// declares it, since it is also the symbol that is searched for. A line put before the last one
// has to end in a backslash with nothing after it, not even a space or a comment, or the list
// would be cut short there.
#define SARVIK_FFMPEG_FUNCTIONS(X)                                                                           \
    X(av_channel_layout_copy)                                                                                \
    X(av_channel_layout_default)                                                                             \
    X(av_channel_layout_uninit)                                                                              \
    X(av_display_rotation_get)                                                                               \
    X(av_find_best_stream)                                                                                   \
    X(av_frame_alloc)                                                                                        \
    X(av_frame_free)                                                                                         \
    X(av_frame_get_buffer)                                                                                   \
    X(av_frame_make_writable)                                                                                \
    X(av_frame_unref)                                                                                        \
    X(av_log_set_level)                                                                                      \
    X(av_packet_alloc)                                                                                       \
    X(av_packet_free)                                                                                        \
    X(av_packet_unref)                                                                                       \
    X(av_read_frame)                                                                                         \
    X(av_seek_frame)                                                                                         \
    X(av_stream_get_side_data)                                                                               \
    X(av_strerror)                                                                                           \
    X(avcodec_alloc_context3)                                                                                \
    X(avcodec_find_encoder_by_name)                                                                          \
    X(avcodec_flush_buffers)                                                                                 \
    X(avcodec_free_context)                                                                                  \
    X(avcodec_get_name)                                                                                      \
    X(avcodec_open2)                                                                                         \
    X(avcodec_parameters_to_context)                                                                         \
    X(avcodec_receive_frame)                                                                                 \
    X(avcodec_receive_packet)                                                                                \
    X(avcodec_send_frame)                                                                                    \
    X(avcodec_send_packet)                                                                                   \
    X(avformat_close_input)                                                                                  \
    X(avformat_find_stream_info)                                                                             \
    X(avformat_open_input)                                                                                   \
    X(avformat_seek_file)                                                                                    \
    X(swr_alloc_set_opts2)                                                                                   \
    X(swr_convert)                                                                                           \
    X(swr_free)                                                                                              \
    X(swr_get_out_samples)                                                                                   \
    X(swr_init)                                                                                              \
    X(sws_freeContext)                                                                                       \
    X(sws_getCachedContext)                                                                                  \
    X(sws_scale)

namespace device {

// The table that load() fills and ffmpeg() hands out by constant reference. Look at its error
// before the first call: it is empty only when all five libraries opened and looking up the
// functions left no complaint. When a library does not open, load() returns at once with that
// reason, before any function has been looked up, so there is no half-usable table in which, say,
// decoding works and scaling does not. Since the same table serves the whole process, one check
// made before a piece of work holds for all its later calls.
struct FFmpeg {
    // One member for each listed function, bearing FFmpeg's own name and called like the function,
    // as in ffmpeg().av_strerror(code, text, size). The prefix of a name does not tell which
    // library holds it: av_frame_alloc is in avutil, av_packet_alloc in avcodec and av_read_frame
    // in avformat. That needs no care here, because the lookup searches all the opened libraries.
    // Keep calls going through the table: the bare name refers to the header's declaration, which
    // has to be resolved by linking with FFmpeg.
    SARVIK_FFMPEG_FUNCTIONS(SARVIK_DYNAMIC_MEMBER)
    // Why FFmpeg could not be loaded; its functions are not to be called then.
    std::string error;
};

// Loaded on first use (with its log quieted) and kept for the process.
const FFmpeg& ffmpeg();

// The text of one of its error codes.
std::string ffmpegErrorText(int code);

} // namespace device
