// Whole-buffer bzip2 streams, as the shipped event files are written and read by the demo tools and tests.
#pragma once

#include <bzlib.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace demoevent {

inline std::optional<std::string> compressBzip2(const std::string& text) {
    unsigned int size = unsigned(text.size() + text.size() / 100 + 600);
    std::string out(size, '\0');
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()), unsigned(text.size()), 9,
                                 0, 0) != BZ_OK)
        return std::nullopt;
    out.resize(size);
    return out;
}

// The text of a bzip2 file, or nothing when the file is missing or no whole bzip2 stream.
inline std::optional<std::string> readBzip2File(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::stringstream in;
    in << file.rdbuf();
    std::string compressed = in.str();
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return std::nullopt;
    stream.next_in = compressed.data();
    stream.avail_in = unsigned(compressed.size());
    std::string out;
    char buffer[1 << 16];
    int rc;
    do {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        rc = BZ2_bzDecompress(&stream);
        out.append(buffer, sizeof buffer - stream.avail_out);
    } while (rc == BZ_OK && (stream.avail_in > 0 || stream.avail_out == 0));
    BZ2_bzDecompressEnd(&stream);
    if (rc != BZ_STREAM_END)
        return std::nullopt;
    return out;
}

} // namespace demoevent
