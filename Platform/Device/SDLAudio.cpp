/*
 * Binds SDL's audio functions at run time and wraps them in calls that open, fill, drain, pause
 * and close a device. Opening comes first: it loads the library, starts the audio subsystem and
 * answers 0 on failure. The other calls use the loaded functions without looking at the load
 * error, so they need an id that an opener returned.
 */
#include "Platform/Device/SDLAudio.h"
#include "Platform/Foundation/DynamicLibrary.h"

#include <SDL.h>
#include <mutex>

namespace device::sdlaudio {

namespace {

// The one list of SDL functions used here. It is expanded twice in Library, to declare a member
// for each function and to bind it, so a further function is added in this place alone.
#define SARVIK_SDL_AUDIO_FUNCTIONS(X)                                                                        \
    X(SDL_InitSubSystem)                                                                                     \
    X(SDL_GetError)                                                                                          \
    X(SDL_OpenAudioDevice)                                                                                   \
    X(SDL_CloseAudioDevice)                                                                                  \
    X(SDL_PauseAudioDevice)                                                                                  \
    X(SDL_QueueAudio)                                                                                        \
    X(SDL_DequeueAudio)                                                                                      \
    X(SDL_GetQueuedAudioSize)

struct Library {
    SARVIK_SDL_AUDIO_FUNCTIONS(SARVIK_DYNAMIC_MEMBER)
    std::string error;

    // Loaded once, with the audio subsystem started, and kept for the process.
    static const Library& shared() {
        // A static local is initialized once, even when threads race for it. A failed load is kept
        // as well: later calls get the same error and do not try again.
        static const Library library = load();
        return library;
    }

private:
    static Library load() {
        Library library;
        if (void* handle = fnd::dynamic::open(fnd::dynamic::kSDL2FileName, library.error)) {
            SARVIK_SDL_AUDIO_FUNCTIONS(SARVIK_DYNAMIC_BIND)
        }
        // The functions are called only when no error was recorded, as they may be unbound
        // otherwise.
        if (library.error.empty() && library.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            library.error = std::string("no audio: ") + library.SDL_GetError();
        return library;
    }
};

std::uint32_t open(bool capture, int sampleRate, int channels, std::string* error) {
    const auto& sdl = Library::shared();
    if (!sdl.error.empty()) {
        if (error)
            *error = sdl.error;
        return 0;
    }
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    // Floats in the machine's own byte order, so callers can treat the queued bytes as a plain
    // float array.
    want.format = AUDIO_F32SYS;
    want.channels = Uint8(channels);
    // Counted in frames, not bytes: 1024 at 44100 Hz is about 23 ms of sound per device buffer.
    want.samples = 1024;
    SDL_AudioSpec have{};
    // The null name picks the default device. With no allowed changes (the last 0), SDL converts
    // between the hardware's format and the one asked for, so `have` needs no check. No callback
    // is set in `want`, which puts the device in queue mode, as the queue calls below require.
    SDL_AudioDeviceID id = sdl.SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, &have, 0);
    if (id == 0 && error)
        *error = sdl.SDL_GetError();
    return id;
}

} // namespace

std::uint32_t openCapture(int sampleRate, int channels, std::string* error) {
    return open(true, sampleRate, channels, error);
}

std::uint32_t openPlayback(int sampleRate, int channels, std::string* error) {
    return open(false, sampleRate, channels, error);
}

// Answers at once with what is there, which may be less than asked, or 0.
std::size_t dequeue(std::uint32_t device, void* out, std::size_t bytes) {
    return Library::shared().SDL_DequeueAudio(device, out, Uint32(bytes));
}

bool enqueue(std::uint32_t device, const void* data, std::size_t bytes) {
    // SDL copies the data into its queue, so the caller may reuse the buffer as soon as this
    // returns.
    return Library::shared().SDL_QueueAudio(device, data, Uint32(bytes)) == 0;
}

std::size_t queuedBytes(std::uint32_t device) {
    return Library::shared().SDL_GetQueuedAudioSize(device);
}

void setPaused(std::uint32_t device, bool paused) {
    Library::shared().SDL_PauseAudioDevice(device, paused ? 1 : 0);
}

void close(std::uint32_t device) {
    Library::shared().SDL_CloseAudioDevice(device);
}

} // namespace device::sdlaudio
