/*
 * Runs the recorder, player, file decoder and record permission without sound hardware. The
 * fixture puts the main loop on a virtual clock and installs a simulated microphone and a silent
 * output, so advance() decides how much sound is recorded or played. Recordings are written to
 * real files and then checked from outside, either with FFmpeg's demuxer or by decoding the
 * samples. Fixture state has to be in place before a recorder is made, and the earlier clock comes
 * back in TearDown.
 */
#include "Platform/Device/AudioFileDecoder.h"
#include "Platform/Device/AudioPlayer.h"
#include "Platform/Device/AudioRecorder.h"
#include "Platform/Device/AudioSession.h"
#include "Platform/Device/Microphone.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Value.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>

namespace {

// Length of one AAC frame of 1024 samples, about 23 ms. The encoder works in whole frames, so file
// durations are compared with this tolerance.
constexpr double AacFrame = 1024.0 / 44100;

// Empties the folder on each call, so a name used twice, as in the loop over recording lengths,
// starts without the previous sound.caf.
std::filesystem::path audioTempFolder(const std::string& name) {
    const char* tmp = std::getenv("SARVIK_TEST_TMP");
    auto folder = std::filesystem::path(tmp ? tmp : "/tmp") / ("audio-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// What FFmpeg's own demuxer reads in a file.
struct Probe {
    std::string format, codec;
    int sampleRate = 0, channels = 0;
    double duration = 0;
};

// Returns a zeroed Probe when the file can't be opened, and leaves it zeroed unless there is
// exactly one stream, so the caller's expectations fail instead of the helper. avformat_open_input
// frees its context on failure, which is why the early return closes nothing.
Probe probe(const std::string& path) {
    Probe out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return out;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        const AVStream* stream = format->streams[0];
        out.format = format->iformat->name;
        out.codec = avcodec_get_name(stream->codecpar->codec_id);
        out.sampleRate = stream->codecpar->sample_rate;
        out.channels = stream->codecpar->ch_layout.nb_channels;
        // The stream's duration counts time_base units; 13230 units of 1/44100 make 0.3 seconds.
        out.duration = double(stream->duration) * av_q2d(stream->time_base);
    }
    avformat_close_input(&format);
    return out;
}

// A 16-bit PCM WAV file of a sine tone.
void writeWav(const std::filesystem::path& path, int rate, double seconds, double frequency, double amplitude) {
    // Two bytes per mono frame: half a second at 22050 Hz is 11025 frames and 22050 data bytes.
    auto frames = std::uint32_t(rate * seconds);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36, plus the samples.
    u32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(std::uint32_t(rate));
    u32(std::uint32_t(rate * 2));
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i)
        u16(std::uint16_t(std::int16_t(32767 * amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate))));
}

// Covers samples from `from` up to but not including `to`. The range must not be empty, as its
// length is the divisor, and `to` must not pass the end of the vector.
double rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

class RecorderDelegate : public device::AudioRecorderDelegate {
public:
    int finished = 0;
    bool ok = false;
    void audioRecorderDidFinishRecording(device::AudioRecorder&, bool success) override {
        ++finished;
        ok = success;
    }
};

class PlayerDelegate : public device::AudioPlayerDelegate {
public:
    int finished = 0;
    void audioPlayerDidFinishPlaying(device::AudioPlayer&, bool) override { ++finished; }
};

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The current clock is kept before it is replaced, since TearDown has to put it back for
        // tests that share the process.
        previous_ = fnd::Clock::current();
        fnd::Clock::setCurrent(clock_);
        microphone = std::make_shared<device::SimulatedMicrophone>();
        device::Microphone::setSimulated(microphone);
        device::AudioPlayer::setUsesSilentOutput(true);
    }
    void TearDown() override {
        device::Microphone::setSimulated(nullptr);
        fnd::Clock::setCurrent(previous_);
    }
    void advance(double seconds) { fnd::RunLoop::main().advance(seconds); }

    std::shared_ptr<device::AudioRecorder> recorder(const std::string& path) {
        // Default settings apply; the shared delegate counts the end of each recorder made in a
        // test.
        auto made = device::AudioRecorder::create(path, device::RecordingSettings{}, nullptr);
        made->setDelegate(delegate);
        return made;
    }

    std::shared_ptr<device::SimulatedMicrophone> microphone;
    std::shared_ptr<RecorderDelegate> delegate = std::make_shared<RecorderDelegate>();

private:
    std::shared_ptr<fnd::VirtualClock> clock_ = std::make_shared<fnd::VirtualClock>();
    std::shared_ptr<fnd::Clock> previous_;
};

} // namespace

TEST_F(AudioTest, ARecordingIsMonoAacAt44kHzInACafFileOfTheTimeRecorded) {
    for (double seconds : {0.3, 4.25}) {
        auto path = (audioTempFolder("caf") / "sound.caf").string();
        auto rec = recorder(path);
        ASSERT_TRUE(rec->record());
        advance(seconds);
        EXPECT_NEAR(rec->currentTime(), seconds, 1e-3);
        rec->stop();
        // Gives the main loop another turn before the delegate's count is read.
        advance(0.01);
        EXPECT_EQ(delegate->finished, 1);
        EXPECT_TRUE(delegate->ok);
        // Both rounds share one delegate, so the count starts again for the second length.
        delegate->finished = 0;
        Probe read = probe(path);
        EXPECT_EQ(read.format, "caf");
        EXPECT_EQ(read.codec, "aac");
        EXPECT_EQ(read.sampleRate, 44100);
        EXPECT_EQ(read.channels, 1);
        EXPECT_NEAR(read.duration, seconds, AacFrame) << seconds;
    }
}

TEST_F(AudioTest, TheLongestDurationEndsTheRecordingAndTellsTheDelegate) {
    auto path = (audioTempFolder("limit") / "sound.caf").string();
    auto rec = recorder(path);
    ASSERT_TRUE(rec->recordForDuration(1.5));
    // Runs twice as long as the limit: the recorder must end by itself at 1.5 s, report once and
    // keep 1.5 as its time.
    advance(3);
    EXPECT_FALSE(rec->isRecording());
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_DOUBLE_EQ(rec->currentTime(), 1.5);
    EXPECT_NEAR(probe(path).duration, 1.5, AacFrame);
}

TEST_F(AudioTest, APausedRecordingLeavesOutThePause) {
    auto path = (audioTempFolder("pause") / "sound.caf").string();
    auto rec = recorder(path);
    ASSERT_TRUE(rec->record());
    advance(1);
    rec->pause();
    advance(5);
    // A second record() continues the same file after the pause. Of the 7 seconds that pass, only
    // 1 + 1 are recorded.
    ASSERT_TRUE(rec->record());
    advance(1);
    rec->stop();
    EXPECT_NEAR(probe(path).duration, 2, AacFrame);
}

TEST_F(AudioTest, MeteringFollowsTheMicrophone) {
    auto rec = recorder((audioTempFolder("meter") / "sound.caf").string());
    rec->setMeteringEnabled(true);
    microphone->setTone(440, 0.5);
    ASSERT_TRUE(rec->record());
    advance(0.5);
    rec->updateMeters();
    // A sine of amplitude 0.5: -6 dB at its peak, -9 dB on average.
    EXPECT_NEAR(rec->peakPower(), -6.0, 0.2);
    EXPECT_NEAR(rec->averagePower(), -9.0, 0.2);
}

TEST_F(AudioTest, AFileMicrophoneRecordsTheFileThenSilence) {
    auto folder = audioTempFolder("wav");
    // The file's rate is half the recording's 44100 Hz, so the microphone also has to resample it.
    writeWav(folder / "voice.wav", 22050, 0.5, 1000, 0.5);
    std::string error;
    auto fromFile = device::SimulatedMicrophone::fromSource((folder / "voice.wav").string(), &error);
    ASSERT_TRUE(fromFile) << error;
    device::Microphone::setSimulated(fromFile);
    auto path = (folder / "sound.caf").string();
    auto rec = recorder(path);
    ASSERT_TRUE(rec->record());
    advance(1);
    rec->stop();
    auto decoder = device::AudioFileDecoder::open(path, 44100, 1, &error);
    ASSERT_TRUE(decoder) << error;
    std::vector<float> samples;
    // Each read adds to the same vector until nothing is left, so the body stays empty.
    while (decoder->read(4096, samples) > 0) {
    }
    ASSERT_GE(samples.size(), 44100u);
    // Samples 4410 to 17640 are 0.1 to 0.4 s, well inside the half second of tone; a sine of
    // amplitude 0.5 has an RMS of 0.354. The silent window runs from 0.6 to 1 s, clear of the
    // point where the tone stops.
    EXPECT_NEAR(rms(samples, 4410, 17640), 0.5 / std::sqrt(2), 0.05);
    EXPECT_LT(rms(samples, 26460, 44100), 0.01);

    EXPECT_FALSE(device::SimulatedMicrophone::fromSource((folder / "missing.wav").string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(device::SimulatedMicrophone::fromSource("tone:880", &error));
    EXPECT_FALSE(device::SimulatedMicrophone::fromSource("tone:loud", &error));
}

TEST_F(AudioTest, ThePlayerFollowsTheClockSeeksAndTellsTheEnd) {
    auto folder = audioTempFolder("player");
    auto path = (folder / "sound.caf").string();
    auto rec = recorder(path);
    ASSERT_TRUE(rec->record());
    advance(2);
    rec->stop();

    std::string error;
    auto player = device::AudioPlayer::create(path, &error);
    ASSERT_TRUE(player) << error;
    auto listener = std::make_shared<PlayerDelegate>();
    player->setDelegate(listener);
    EXPECT_NEAR(player->duration(), 2, AacFrame);
    EXPECT_DOUBLE_EQ(player->volume(), 1);
    // Starting at 1 s, half a second of play reaches 1.5, and the 3 paused seconds must not move
    // it. The last advance of 1 s overruns the half second that remains, so playback ends.
    player->setCurrentTime(1);
    ASSERT_TRUE(player->play());
    advance(0.5);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 1.5, 1e-6);
    player->pause();
    advance(3);
    EXPECT_NEAR(player->currentTime(), 1.5, 1e-6);
    EXPECT_EQ(listener->finished, 0);
    ASSERT_TRUE(player->play());
    advance(1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(listener->finished, 1);
    // The silent sink took the samples from 1 s to the end.
    EXPECT_NEAR(double(player->framesDelivered()) / 44100, player->duration() - 1, 0.3);

    std::ofstream(folder / "noise.caf") << "not a sound";
    EXPECT_FALSE(device::AudioPlayer::create((folder / "noise.caf").string(), &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(AudioTest, TheRecordPermissionIsTheSettingAnsweredOnAnotherThread) {
    auto& defaults = fnd::UserDefaults::standard();
    for (bool granted : {false, true}) {
        defaults.setObject(fnd::Value(granted), device::AudioSession::RecordPermissionKey);
        // The callback writes to these locals by reference, so the round may not end before the
        // answer has come.
        std::atomic<int> answer{-1};
        std::atomic<bool> elsewhere{false};
        auto caller = std::this_thread::get_id();
        device::AudioSession::shared().requestRecordPermission([&](bool yes) {
            // Set before `answer`: the waiting loop watches only `answer`, and must find this
            // value already written once it ends.
            elsewhere = std::this_thread::get_id() != caller;
            answer = yes ? 1 : 0;
        });
        while (answer < 0)
            std::this_thread::yield();
        EXPECT_EQ(answer, granted ? 1 : 0);
        EXPECT_TRUE(elsewhere);
    }
    // Replaces the stored answer with an empty value, which counts as granted.
    defaults.setObject(fnd::Value(), device::AudioSession::RecordPermissionKey);
    EXPECT_TRUE(device::AudioSession::isRecordPermissionGranted());
}
