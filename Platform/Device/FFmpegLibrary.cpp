/*
 * Opens FFmpeg's five libraries at run time and fills one function table from them, which every
 * caller in the process then shares. The table is filled on the first call of ffmpeg(). A load
 * that failed is kept too, with its reason in the table's error, and is not tried again.
 */
#include "Platform/Device/FFmpegLibrary.h"

#include <dlfcn.h>
#include <string_view>

namespace device {

namespace {

// The major version comes from the headers compiled against, since their struct layouts hold only
// within it: "avutil" and 59 give libavutil.so.59.
std::string fileName(std::string_view library, int major) {
    return "lib" + std::string(library) + ".so." + std::to_string(major);
}

FFmpeg load() {
    FFmpeg library;
    for (const std::string& name :
         {fileName("avutil", LIBAVUTIL_VERSION_MAJOR), fileName("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
          fileName("swscale", LIBSWSCALE_VERSION_MAJOR), fileName("avcodec", LIBAVCODEC_VERSION_MAJOR),
          fileName("avformat", LIBAVFORMAT_VERSION_MAJOR)})
        if (!fnd::dynamic::open(name.c_str(), library.error))
            return library;
    // Opened with global symbols: each function is found whichever of the five holds it.
    void* handle = RTLD_DEFAULT;
    SARVIK_FFMPEG_FUNCTIONS(SARVIK_DYNAMIC_BIND)
    if (library.error.empty())
        library.av_log_set_level(AV_LOG_FATAL);
    return library;
}

} // namespace

const FFmpeg& ffmpeg() {
    static const FFmpeg library = load();
    return library;
}

std::string ffmpegErrorText(int code) {
    // Needs a load that succeeded, because the text itself comes from a function in the table.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(code, text, sizeof text);
    return text;
}

} // namespace device
