// The media galleries of the demo event.
#pragma once

#include "tools/demoevent/DemoContent.h"

namespace demoevent {

// The video file the media module's videos play, and its still.
inline const char* demoVideo = "fair.webm";
inline const char* demoVideoStill = "fair.png";
// The videos' link: a watch link of the video service, whose player (the stand-in's in the shipped
// configuration) embeds the video of the identifier "fair", the event's own "fair.webm".
inline const char* demoVideoLink = "https://www.youtube.com/watch?v=fair";

Value mediaModule(Random& r);

} // namespace demoevent
