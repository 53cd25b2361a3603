// The media galleries of the demo event.
#pragma once

#include "tools/demoevent/DemoContent.h"

namespace demoevent {

// The video file the media module's videos play, and its still.
inline const char* demoVideo = "fair.webm";
inline const char* demoVideoStill = "fair.png";

Value mediaModule(Random& r);

} // namespace demoevent
