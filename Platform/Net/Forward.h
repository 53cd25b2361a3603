// Declarations of the network layer, for headers that only pass its types along.
#pragma once

namespace net {

class AnalyticsTracker;
class ImageCache;
class ImageLoader;
class Reachability;
class Transfer;
struct Error;
struct Request;
struct Response;
struct TransferCallbacks;

} // namespace net
