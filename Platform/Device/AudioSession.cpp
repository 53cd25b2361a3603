/*
 * Holds one process-wide record of the audio category and active flag, each read and written under
 * a mutex so that threads may share it. Setting them only stores the value; the record permission
 * is kept apart, in the user defaults.
 */
#include "Platform/Device/AudioSession.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Value.h"

namespace device {

AudioSession& AudioSession::shared() {
    static AudioSession session;
    return session;
}

AudioCategory AudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

void AudioSession::setCategory(AudioCategory category) {
    std::lock_guard lock(mutex_);
    category_ = category;
}

bool AudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

void AudioSession::setActive(bool active) {
    std::lock_guard lock(mutex_);
    active_ = active;
}

bool AudioSession::isRecordPermissionGranted() {
    auto value = fnd::UserDefaults::standard().objectForKey(RecordPermissionKey);
    // A missing setting counts as granted; only a stored value can refuse.
    return value.isNull() || fnd::UserDefaults::standard().boolForKey(RecordPermissionKey);
}

void AudioSession::requestRecordPermission(std::function<void(bool granted)> answer) {
    // Read on the caller's thread, so a change made before the answer runs is not seen.
    bool granted = isRecordPermissionGranted();
    fnd::DispatchQueue::global().async([answer = std::move(answer), granted] { answer(granted); });
}

} // namespace device
