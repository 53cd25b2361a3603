// SDL2's audio devices, loaded on demand (as the window host loads SDL): a capture device for the microphone
// and a playback device for the loudspeaker, both as queues of mono or stereo 32-bit float samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace device::sdlaudio {

// 0 with a reason when SDL or the machine has no such device.
std::uint32_t openCapture(int sampleRate, int channels, std::string* error);
std::uint32_t openPlayback(int sampleRate, int channels, std::string* error);
// Moves what the capture device holds into `out` (at most `bytes`); answers how many bytes.
std::size_t dequeue(std::uint32_t device, void* out, std::size_t bytes);
bool enqueue(std::uint32_t device, const void* data, std::size_t bytes);
std::size_t queuedBytes(std::uint32_t device);
void setPaused(std::uint32_t device, bool paused);
void close(std::uint32_t device);

} // namespace device::sdlaudio
