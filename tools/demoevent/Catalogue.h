// The catalogue modules of the demo event: exhibitors, products, speakers, programme, information with its
// partners, with every member their import reads.
#pragma once

#include "tools/demoevent/DemoContent.h"

namespace demoevent {

Value exhibitorModule(Random& r, Content& c);
Value productModule(Random& r, Content& c);
Value speakerModule(Random& r, Content& c);
Value schedulerModule(Random& r, Content& c);
Value infoModule(Content& c);

} // namespace demoevent
