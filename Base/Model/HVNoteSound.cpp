#include "Base/Model/HVNoteSound.h"

#include <fmt/format.h>

std::string HVNoteSound::durationText(long seconds) {
    return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
}
