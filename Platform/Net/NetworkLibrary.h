// The network library (libcurl, with the tens of libraries it brings) is opened with the first request; a
// program can have it opened on a helper thread while its first screens are built instead.
#pragma once

namespace net {

// Starts opening and setting up the library on a helper thread, once; a request made meanwhile waits for it.
// The thread is joined as the program ends.
void loadNetworkLibraryInBackground();

} // namespace net
