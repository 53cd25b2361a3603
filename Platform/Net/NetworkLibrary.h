// The network library (libcurl, with the tens of libraries it brings) is opened with the first request; a
// program can have it opened on a helper thread while its first screens are built instead.
#pragma once

#include <thread>

namespace net {

// Opens and sets up the library on a helper thread; a request made meanwhile waits for it. Its end waits for
// the thread: one is kept in main, so that the opening never runs on into the program's exit.
class NetworkLibraryLoader {
public:
    NetworkLibraryLoader();
    ~NetworkLibraryLoader();
    NetworkLibraryLoader(const NetworkLibraryLoader&) = delete;
    NetworkLibraryLoader& operator=(const NetworkLibraryLoader&) = delete;

private:
    std::thread thread_;
};

} // namespace net
