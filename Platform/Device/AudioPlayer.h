// Plays a sound file: decoded with FFmpeg, converted to the output's format and sent to SDL2's audio output,
// or to a silent sink (tests, the headless runner, a machine without sound) that takes the samples as the
// current Clock moves. The playing position follows the Clock either way. Runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fnd {
class Timer;
}

namespace device {

class AudioFileDecoder;
class AudioPlayer;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    // The end of the file was reached.
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool ok) {
        (void)player;
        (void)ok;
    }
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // Null with a reason when the file cannot be read as sound.
    static std::shared_ptr<AudioPlayer> create(const std::string& path, std::string* error);
    ~AudioPlayer();

    // Every player from now on plays into the silent sink (true) or the machine's output when it has one.
    static void setUsesSilentOutput(bool silent);
    static bool usesSilentOutput();

    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }
    double duration() const { return duration_; }
    double currentTime() const;
    void setCurrentTime(double seconds);
    float volume() const { return volume_; }
    void setVolume(float volume);

    bool prepareToPlay() { return true; }
    bool play();
    void pause();
    // Stops playing; the position stays where it was.
    void stop();
    bool isPlaying() const { return playing_; }
    // Frames the output has been given (the silent sink counts them too).
    std::int64_t framesDelivered() const { return delivered_; }

private:
    AudioPlayer() = default;
    void pump();
    void closeOutput();

    std::unique_ptr<AudioFileDecoder> decoder_;
    std::weak_ptr<AudioPlayerDelegate> delegate_;
    std::shared_ptr<fnd::Timer> timer_;
    std::vector<float> buffer_;
    double duration_ = 0;
    // The position when the clock read `startClock_` (while playing), or the position (while not).
    double startPosition_ = 0;
    double startClock_ = 0;
    float volume_ = 1;
    bool playing_ = false;
    std::uint32_t output_ = 0;
    std::int64_t delivered_ = 0;
};

} // namespace device
