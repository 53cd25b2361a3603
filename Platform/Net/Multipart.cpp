/*
 * Builds the pieces of a multipart/form-data body as byte strings for the caller to join: the
 * parts in order, then the epilogue once, all with the boundary announced in the Content-Type
 * header.
 */
#include "Platform/Net/Multipart.h"

#include "Platform/Foundation/Uuid.h"

namespace net::multipart {

// A boundary must not occur inside any part's content; a fresh random identifier makes that very
// unlikely.
std::string generateBoundary() {
    return "Boundary-" + fnd::makeUuidString();
}

std::string textPart(std::string_view boundary, std::string_view name, std::string_view value) {
    std::string part;
    // The fixed text takes 49 bytes, so 52 spares a second allocation.
    part.reserve(boundary.size() + name.size() + value.size() + 52);
    part.append("--").append(boundary).append("\r\n");
    part.append("Content-Disposition: form-data; name=\"").append(name).append("\"\r\n\r\n");
    part.append(value).append("\r\n");
    return part;
}

std::string filePart(std::string_view boundary, std::string_view name, std::string_view filename,
                     std::string_view contentType, std::string_view bytes) {
    std::string part;
    // The fixed text takes 113 bytes when a name is given, which 128 covers.
    part.reserve(boundary.size() + name.size() + filename.size() + contentType.size() + bytes.size() + 128);
    part.append("--").append(boundary).append("\r\n");
    part.append("Content-Disposition: form-data; ");
    if (!name.empty())
        part.append("name=\"").append(name).append("\"; ");
    part.append("filename=\"").append(filename).append("\"\r\n");
    part.append("Content-Type: ").append(contentType).append("\r\n");
    part.append("Content-Transfer-Encoding: binary\r\n\r\n");
    part.append(bytes).append("\r\n");
    return part;
}

// The closing "--" tells the last delimiter from one that opens a part.
std::string epilogue(std::string_view boundary) {
    return std::string("--").append(boundary).append("--\r\n\r\n");
}

std::string contentType(std::string_view boundary) {
    return std::string("multipart/form-data; boundary=\"").append(boundary).append("\"");
}

} // namespace net::multipart
