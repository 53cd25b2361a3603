// The parts of a multipart/form-data body, each usable alone, so callers can lay out their bodies exactly.
#pragma once

#include <string>
#include <string_view>

namespace net::multipart {

// "Boundary-" and a new random identifier.
std::string generateBoundary();

// "--B", the form-data disposition naming the field, an empty line, the value, CR LF.
std::string textPart(std::string_view boundary, std::string_view name, std::string_view value);
// "--B", the disposition (with name only when not empty, then filename), the content type, binary transfer
// encoding, an empty line, the bytes, CR LF.
std::string filePart(std::string_view boundary, std::string_view name, std::string_view filename,
                     std::string_view contentType, std::string_view bytes);
// "--B--" and two CR LF.
std::string epilogue(std::string_view boundary);
// The Content-Type header value of a body with that boundary (the boundary quoted).
std::string contentType(std::string_view boundary);

} // namespace net::multipart
