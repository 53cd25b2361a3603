// The application's audio session: what it is used for (its category), whether it is active, the user's
// permission to record, and the loudspeaker route. A desktop has no route to choose: that override does
// nothing. The permission is a setting ("AudioSessionRecordPermissionGranted", granted unless set to false)
// and its answer arrives on another thread, as a platform's permission prompt answers.
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace device {

enum class AudioCategory { Ambient, Playback, PlayAndRecord };

class AudioSession {
public:
    static AudioSession& shared();

    AudioCategory category() const;
    void setCategory(AudioCategory category);
    bool isActive() const;
    void setActive(bool active);

    // Whether asking for the permission is possible here (it always is: the setting answers).
    bool offersRecordPermissionRequest() const { return true; }
    // `answer` runs once, on a thread of the global queue.
    void requestRecordPermission(std::function<void(bool granted)> answer);
    // The setting read by requestRecordPermission.
    static constexpr const char* RecordPermissionKey = "AudioSessionRecordPermissionGranted";
    static bool isRecordPermissionGranted();

    // Sends the output to the loudspeaker; false when the machine has no such route to choose.
    bool overrideOutputToSpeaker() { return false; }

private:
    mutable std::mutex mutex_;
    AudioCategory category_ = AudioCategory::Ambient;
    bool active_ = false;
};

} // namespace device
