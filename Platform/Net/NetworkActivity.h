// Whether the network activity indicator shows, and who wants to hear when it changes.
#pragma once

#include <functional>

namespace net {

void setNetworkActivityIndicatorVisible(bool visible);
bool isNetworkActivityIndicatorVisible();
// One observer (the status bar of the UI layer); an empty function removes it. Called on the setter's thread.
void setNetworkActivityObserver(std::function<void(bool visible)> observer);

} // namespace net
