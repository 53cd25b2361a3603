/*
 * Encodes interleaved float samples to AAC and lays the packets out in a CAF file. Creation opens
 * the encoder first, because its setup data goes into the header, then writes that header with the
 * size of the data still open. Writing gathers samples until a packet of 1,024 frames is full,
 * encodes it and appends what the encoder returns, noting each packet's size. Finishing flushes
 * the encoder, appends the table of those sizes and goes back to fill in the data size. The first
 * failure is remembered and stops later writes.
 */
#include "Platform/Device/AacCafWriter.h"

#include "Platform/Device/FFmpegLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

namespace device {

namespace {

constexpr int FramesPerPacket = 1024;

// CAF and MPEG-4 fields are big-endian, so the highest byte goes out first whatever the machine's
// own order: 1,024 becomes 00 00 04 00.
void put32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((value >> shift) & 0xff));
}

void put64(std::string& out, std::uint64_t value) {
    put32(out, std::uint32_t(value >> 32));
    put32(out, std::uint32_t(value));
}

void put16(std::string& out, std::uint16_t value) {
    out.push_back(char(value >> 8));
    out.push_back(char(value & 0xff));
}

void chunkHeader(std::string& out, const char* type, std::int64_t size) {
    out.append(type, 4);
    put64(out, std::uint64_t(size));
}

// The variable-length integers of the packet table: seven bits a byte, high bit set on all but the last.
void putVarint(std::string& out, std::uint64_t value) {
    char bytes[10];
    int n = 0;
    // The groups are collected lowest first and written in reverse. 300 splits into 0x2C and 0x02
    // and goes out as 0x82 0x2C. A zero still gives one byte, and ten bytes hold the largest
    // 64-bit value.
    do {
        bytes[n++] = char(value & 0x7f);
        value >>= 7;
    } while (value);
    while (n-- > 0)
        out.push_back(char(bytes[n] | (n > 0 ? 0x80 : 0)));
}

// An MPEG-4 descriptor: its tag, its length, its body (lengths here stay below 128).
std::string descriptor(std::uint8_t tag, const std::string& body) {
    std::string out;
    out.push_back(char(tag));
    out.push_back(char(body.size()));
    return out + body;
}

// The magic cookie of AAC in CAF: an esds (version and flags, then the ES descriptor).
std::string esds(const AVCodecContext& codec) {
    // The descriptors nest, and each one starts with its body's length, so the innermost is built
    // first. With 5 bytes of setup data, tag 0x05 takes 7 bytes, tag 0x04 22 and tag 0x03 30,
    // which makes 34 with the four leading zero bytes.
    std::string specific(reinterpret_cast<const char*>(codec.extradata), std::size_t(codec.extradata_size));
    std::string config;
    config.push_back(0x40);          // MPEG-4 audio
    config.push_back(0x15);          // an audio stream
    config.append("\x00\x00\x00", 3); // buffer size
    // The rate is written twice because the format has one field for the maximum and one for the
    // average.
    put32(config, std::uint32_t(codec.bit_rate));
    put32(config, std::uint32_t(codec.bit_rate));
    config += descriptor(0x05, specific);
    std::string es;
    put16(es, 0); // ES id
    es.push_back(0);
    es += descriptor(0x04, config);
    es += descriptor(0x06, std::string(1, '\x02'));
    std::string out;
    put32(out, 0);
    return out + descriptor(0x03, es);
}

} // namespace

struct AacCafWriter::State {
    std::string path;
    std::FILE* file = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int channels = 1;
    int rate = 44100;
    // Interleaved samples that do not fill a packet yet; after a successful write there are fewer
    // than 1,024 frames here.
    std::vector<float> waiting;
    std::vector<std::uint32_t> packetSizes;
    // Frames handed to the encoder, which also serves as the time stamp of the next frame.
    std::int64_t frames = 0;
    // Offset of the data chunk's header, kept so that its size can be filled in at the end.
    std::int64_t dataStart = 0;
    std::uint64_t dataBytes = 0;
    // Once set, it refuses further writes; finishing stores its own outcome here, so a repeated
    // call returns the same answer.
    bool failed = false;
    bool finished = false;

    // Also cleans up after a creation that stopped halfway, so each part may still be null.
    ~State() {
        if (file)
            std::fclose(file);
        if (!packet && !frame && !codec)
            return;
        ffmpeg().av_packet_free(&packet);
        ffmpeg().av_frame_free(&frame);
        ffmpeg().avcodec_free_context(&codec);
    }

    bool drainPackets() {
        while (true) {
            int got = ffmpeg().avcodec_receive_packet(codec, packet);
            // Neither code is an error: the first means that the encoder wants more samples, the
            // second that a flush is complete.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            bool written = std::fwrite(packet->data, 1, std::size_t(packet->size), file) == std::size_t(packet->size);
            packetSizes.push_back(std::uint32_t(packet->size));
            dataBytes += std::uint64_t(packet->size);
            // The packet is released before the outcome of the write is looked at, so the failing
            // path leaves nothing behind.
            ffmpeg().av_packet_unref(packet);
            if (!written)
                return false;
        }
    }

    // Encodes `count` frames from the front of `waiting` (a full packet, or the last part).
    bool encode(std::size_t count) {
        // The count is set before the frame is made writable, because a new buffer is sized by it.
        // A new buffer is needed when the encoder still holds a reference to the last one.
        frame->nb_samples = int(count);
        if (ffmpeg().av_frame_make_writable(frame) < 0)
            return false;
        for (int c = 0; c < channels; ++c) {
            auto* plane = reinterpret_cast<float*>(frame->data[c]);
            // The encoder takes one plane per channel, so the samples are separated here: in
            // stereo, frame 3 of the right channel is read from index 3 * 2 + 1 = 7.
            for (std::size_t i = 0; i < count; ++i)
                plane[i] = std::clamp(waiting[i * std::size_t(channels) + std::size_t(c)], -1.0f, 1.0f);
        }
        frame->pts = frames;
        frames += std::int64_t(count);
        waiting.erase(waiting.begin(), waiting.begin() + std::ptrdiff_t(count * std::size_t(channels)));
        return ffmpeg().avcodec_send_frame(codec, frame) >= 0 && drainPackets();
    }
};

AacCafWriter::AacCafWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

AacCafWriter::~AacCafWriter() {
    if (!state_->finished)
        (void)finish();
}

std::unique_ptr<AacCafWriter> AacCafWriter::create(const std::string& path, int sampleRate, int channels,
                                                   int bitRate, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<AacCafWriter> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!ffmpeg().error.empty())
        return fail(ffmpeg().error);
    const AVCodec* encoder = ffmpeg().avcodec_find_encoder_by_name("aac");
    if (!encoder)
        return fail("FFmpeg has no AAC encoder");
    auto state = std::make_unique<State>();
    state->path = path;
    state->channels = channels;
    state->rate = sampleRate;
    state->codec = ffmpeg().avcodec_alloc_context3(encoder);
    state->codec->sample_rate = sampleRate;
    state->codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    state->codec->bit_rate = bitRate;
    state->codec->time_base = AVRational{1, sampleRate};
    // Asks for the setup data in the codec's extradata, which the "kuki" chunk needs before the
    // first packet exists. The check after opening refuses an encoder that gives none.
    state->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ffmpeg().av_channel_layout_default(&state->codec->ch_layout, channels);
    if (ffmpeg().avcodec_open2(state->codec, encoder, nullptr) < 0 || state->codec->extradata_size <= 0)
        return fail("the AAC encoder refused the settings");
    state->frame = ffmpeg().av_frame_alloc();
    state->frame->format = AV_SAMPLE_FMT_FLTP;
    state->frame->sample_rate = sampleRate;
    ffmpeg().av_channel_layout_copy(&state->frame->ch_layout, &state->codec->ch_layout);
    state->frame->nb_samples = FramesPerPacket;
    if (ffmpeg().av_frame_get_buffer(state->frame, 0) < 0)
        return fail("out of memory");
    state->packet = ffmpeg().av_packet_alloc();

    state->file = std::fopen(path.c_str(), "wb");
    if (!state->file)
        return fail(path + ": " + std::strerror(errno));
    std::string head("caff", 4);
    put16(head, 1);
    put16(head, 0);
    chunkHeader(head, "desc", 32);
    // The format stores the sample rate as a 64-bit float, so the bits of the double are written,
    // not its integer value. The fields from here to the bits a channel add up to the 32 bytes
    // announced.
    put64(head, std::bit_cast<std::uint64_t>(double(sampleRate)));
    head.append("aac ", 4);
    put32(head, 2); // AAC low complexity
    put32(head, 0); // bytes a packet: they vary
    put32(head, FramesPerPacket);
    put32(head, std::uint32_t(channels));
    put32(head, 0); // bits a channel: none for a compressed format
    std::string cookie = esds(*state->codec);
    chunkHeader(head, "kuki", std::int64_t(cookie.size()));
    head += cookie;
    // The data chunk's size is written at the end; -1 (still growing) until then.
    chunkHeader(head, "data", -1);
    put32(head, 0); // edit count
    if (std::fwrite(head.data(), 1, head.size(), state->file) != head.size())
        return fail(path + ": cannot write");
    // Takes off the 4-byte edit count and the 12-byte chunk header, which leaves the position
    // where "data" begins.
    state->dataStart = std::int64_t(head.size()) - 4 - 12;
    return std::unique_ptr<AacCafWriter>(new AacCafWriter(std::move(state)));
}

bool AacCafWriter::write(const float* samples, std::size_t frames) {
    auto& s = *state_;
    if (s.failed || s.finished)
        return false;
    s.waiting.insert(s.waiting.end(), samples, samples + frames * std::size_t(s.channels));
    // One call may fill several packets or none: 2,500 mono frames give two packets and leave 452
    // frames waiting for the next call.
    while (!s.failed && s.waiting.size() >= std::size_t(FramesPerPacket * s.channels))
        s.failed = !s.encode(FramesPerPacket);
    return !s.failed;
}

bool AacCafWriter::finish(std::string* error) {
    auto& s = *state_;
    if (s.finished)
        return !s.failed;
    // Set before the work starts, so that the destructor does not finish a second time whatever
    // the outcome.
    s.finished = true;
    s.waiting.clear();
    std::int64_t valid = s.frames;
    if (!s.failed) {
        // A null frame starts the flush: the encoder then gives up the packets it was holding
        // back, which have to reach the file before the table is written.
        ffmpeg().avcodec_send_frame(s.codec, nullptr);
        s.failed = !s.drainPackets();
    }
    std::int64_t priming = s.codec->initial_padding;
    std::int64_t total = std::int64_t(s.packetSizes.size()) * FramesPerPacket;
    std::string table;
    put64(table, s.packetSizes.size());
    put64(table, std::uint64_t(valid));
    put32(table, std::uint32_t(priming));
    // What the packets hold beyond priming and valid frames. Four packets hold 4,096 frames; with
    // 1,024 of priming and 3,072 valid ones, nothing remains.
    put32(table, std::uint32_t(std::max<std::int64_t>(0, total - priming - valid)));
    for (auto size : s.packetSizes)
        putVarint(table, size);
    std::string tail;
    chunkHeader(tail, "pakt", std::int64_t(table.size()));
    tail += table;
    std::string dataSize;
    // The edit count belongs to the data chunk, so 1,000 bytes of packets are recorded as 1,004.
    put64(dataSize, s.dataBytes + 4);
    // The order matters: the table goes to the end of the file, where writing stopped, and only
    // then does the position move back to the size field, 4 bytes into the chunk header.
    bool ok = !s.failed && std::fwrite(tail.data(), 1, tail.size(), s.file) == tail.size() &&
              std::fseek(s.file, long(s.dataStart + 4), SEEK_SET) == 0 &&
              std::fwrite(dataSize.data(), 1, dataSize.size(), s.file) == dataSize.size();
    // The close comes first in the expression so that it happens after a failure too. It can fail
    // itself, since buffered bytes may reach the disk only now.
    ok = std::fclose(s.file) == 0 && ok;
    s.file = nullptr;
    if (!ok && error)
        *error = s.path + ": the recording could not be written";
    s.failed = !ok;
    return ok;
}

std::int64_t AacCafWriter::framesWritten() const {
    return state_->frames;
}

const std::string& AacCafWriter::path() const {
    return state_->path;
}

} // namespace device
