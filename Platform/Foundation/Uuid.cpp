#include "Platform/Foundation/Uuid.h"

#include <uuid/uuid.h>

namespace fnd {

std::string makeUuidString() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    char text[37];
    uuid_unparse_upper(bytes, text);
    return std::string(text, 36);
}

} // namespace fnd
