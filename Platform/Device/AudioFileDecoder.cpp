/*
 * Decodes a sound file to interleaved float samples at the rate and channel count the caller
 * chose. Frames come from the media stream, pass through FFmpeg's resampler and collect in a
 * buffer from which reads are served, so a read may ask for any number of frames. Seeking starts
 * the file again and leaves a number of frames to drop, which the next reads work off. Positions
 * count frames at the output rate, not the file's own.
 */
#include "Platform/Device/AudioFileDecoder.h"

#include "Platform/Device/MediaStream.h"

extern "C" {
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace device {

struct AudioFileDecoder::State {
    MediaStream media;
    SwrContext* resampler = nullptr;
    int rate = 44100;
    int channels = 1;
    // Set once the resampler has been asked for its last samples, so that this happens once per
    // pass through the file.
    bool drained = false;
    // Converted frames not yet read, and the frames still to drop after a seek.
    std::vector<float> pending;
    // Index of the first unread sample, counted in floats and not in frames; it moves by whole
    // frames.
    std::size_t pendingStart = 0;
    std::int64_t framesRead = 0;
    // Counted in frames at the output rate, like the position.
    std::int64_t skip = 0;

    ~State() {
        // An opening that fails early leaves no resampler, and then the library is not called.
        if (resampler)
            ffmpeg().swr_free(&resampler);
    }

    // Decodes the next frame into `pending`; false at the end of the file.
    bool decodeMore() {
        // True means that a frame was decoded, not that samples are ready: the resampler may hold
        // them back, and the reader then simply asks again.
        if (media.decodeNext()) {
            convert(media.frame->extended_data, media.frame->nb_samples);
            ffmpeg().av_frame_unref(media.frame);
            return true;
        }
        // The resampler's last samples, once.
        if (drained)
            return false;
        drained = true;
        // Null input tells the resampler to give up what it still holds for its filter.
        convert(nullptr, 0);
        return pendingStart < pending.size();
    }

    void convert(uint8_t** data, int samples) {
        // This is an upper bound. The buffer is cut to what was really made: with room for 1,100
        // frames and 1,024 converted, 76 are taken off again.
        int room = ffmpeg().swr_get_out_samples(resampler, samples);
        if (room <= 0)
            return;
        std::vector<float> out(std::size_t(room) * std::size_t(channels));
        auto* target = reinterpret_cast<uint8_t*>(out.data());
        int made = ffmpeg().swr_convert(resampler, &target, room, const_cast<const uint8_t**>(data), samples);
        if (made <= 0)
            return;
        out.resize(std::size_t(made) * std::size_t(channels));
        // Samples already read are removed before new ones are added, so the buffer does not grow
        // with the length of the file.
        if (pendingStart > 0) {
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(pendingStart));
            pendingStart = 0;
        }
        pending.insert(pending.end(), out.begin(), out.end());
    }
};

AudioFileDecoder::AudioFileDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioFileDecoder::~AudioFileDecoder() = default;

std::unique_ptr<AudioFileDecoder> AudioFileDecoder::open(const std::string& path, int sampleRate, int channels,
                                                         std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<AudioFileDecoder> {
        if (error)
            *error = path + ": " + why;
        return nullptr;
    };
    auto state = std::make_unique<State>();
    state->rate = sampleRate;
    state->channels = channels;
    if (auto why = state->media.open(path, AVMEDIA_TYPE_AUDIO); !why.empty())
        return fail(why);
    const AVCodecContext* codec = state->media.codec;
    AVChannelLayout outLayout;
    ffmpeg().av_channel_layout_default(&outLayout, channels);
    AVChannelLayout inLayout;
    // Some files give a channel count without saying which speakers are meant. The resampler needs
    // a real layout, so the usual one for that count is used, with mono as the least.
    if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || codec->ch_layout.nb_channels == 0)
        ffmpeg().av_channel_layout_default(&inLayout, std::max(1, codec->ch_layout.nb_channels));
    else
        ffmpeg().av_channel_layout_copy(&inLayout, &codec->ch_layout);
    int made = ffmpeg().swr_alloc_set_opts2(&state->resampler, &outLayout, AV_SAMPLE_FMT_FLT, sampleRate, &inLayout,
                                   codec->sample_fmt, codec->sample_rate, 0, nullptr);
    // The resampler has its own copies of the layouts, so both are released here, before the check
    // that may return.
    ffmpeg().av_channel_layout_uninit(&inLayout);
    ffmpeg().av_channel_layout_uninit(&outLayout);
    if (made < 0 || ffmpeg().swr_init(state->resampler) < 0)
        return fail("cannot convert its samples");
    return std::unique_ptr<AudioFileDecoder>(new AudioFileDecoder(std::move(state)));
}

// The rate asked for when opening, which is the one that reads deliver; the file's own has a
// separate method.
int AudioFileDecoder::sampleRate() const {
    return state_->rate;
}

int AudioFileDecoder::channels() const {
    return state_->channels;
}

std::string AudioFileDecoder::codecName() const {
    return ffmpeg().avcodec_get_name(state_->media.codec->codec_id);
}

int AudioFileDecoder::sourceSampleRate() const {
    return state_->media.codec->sample_rate;
}

int AudioFileDecoder::sourceChannels() const {
    return state_->media.codec->ch_layout.nb_channels;
}

double AudioFileDecoder::duration() const {
    return state_->media.duration();
}

// Appends to the output without clearing it. Fewer frames than asked for means that the sound has
// ended.
std::size_t AudioFileDecoder::read(std::size_t frames, std::vector<float>& out) {
    auto& s = *state_;
    const std::size_t ch = std::size_t(s.channels);
    std::size_t given = 0;
    while (given < frames) {
        std::size_t available = (s.pending.size() - s.pendingStart) / ch;
        if (available == 0) {
            if (!s.decodeMore())
                break;
            continue;
        }
        // With 1,500 frames to skip and 1,024 in the buffer, all 1,024 go and 476 remain; the next
        // 1,024 lose 476 and the other 548 can be read. Dropped frames do not count as given.
        if (s.skip > 0) {
            std::size_t dropped = std::min<std::size_t>(available, std::size_t(s.skip));
            s.pendingStart += dropped * ch;
            s.skip -= std::int64_t(dropped);
            continue;
        }
        std::size_t take = std::min(available, frames - given);
        auto first = s.pending.begin() + std::ptrdiff_t(s.pendingStart);
        out.insert(out.end(), first, first + std::ptrdiff_t(take * ch));
        s.pendingStart += take * ch;
        given += take;
    }
    s.framesRead += std::int64_t(given);
    return given;
}

bool AudioFileDecoder::seek(double seconds) {
    auto& s = *state_;
    seconds = std::max(0.0, seconds);
    // From the start and dropping what comes before the time: exact for every format, and a note's
    // recordings are short enough.
    if (!s.media.rewind())
        return false;
    // Initialising again clears the samples the resampler still held from the old position, which
    // would otherwise sound at the new one.
    ffmpeg().swr_init(s.resampler);
    s.pending.clear();
    s.pendingStart = 0;
    s.drained = false;
    // At 44,100 Hz, 2.5 seconds are 110,250 frames. The position takes this value at once,
    // although the frames are dropped by later reads; beyond the end, those reads give nothing.
    s.skip = std::int64_t(std::llround(seconds * s.rate));
    s.framesRead = s.skip;
    return true;
}

double AudioFileDecoder::position() const {
    return double(state_->framesRead) / state_->rate;
}

} // namespace device
