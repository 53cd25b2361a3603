// The documents the demo content names (brochures, price lists, data sheets, slides, session summaries,
// guides): a few of each kind, shared in turn by their owners, each a small PDF drawn here.
#pragma once

#include <filesystem>
#include <string>

namespace demoevent {

// The document of that kind of the owner numbered `owner` (from 1): "<kind><n>.pdf".
std::string documentName(const std::string& kind, int owner);

// Writes every document that documentName can name.
bool writeDocuments(const std::filesystem::path& folder);

} // namespace demoevent
