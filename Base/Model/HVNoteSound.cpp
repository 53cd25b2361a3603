/*
 * Formats seconds for display: 3725 gives "02:05", negative values "00:00".
 */
#include "Base/Model/HVNoteSound.h"

#include <algorithm>
#include <fmt/format.h>

std::string HVNoteSound::durationText(long seconds) {
    seconds = std::max(0L, seconds);
    return fmt::format("{:02}:{:02}", (seconds / 60) % 60, seconds % 60);
}
