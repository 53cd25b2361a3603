// The media galleries of the demo event.
#pragma once

#include "tools/demoevent/DemoContent.h"

namespace demoevent {

Value mediaModule(Random& r);

} // namespace demoevent
