// Reads an XML document as a stream of elements and texts, handed to a delegate as they come (the way the
// answers of outside services are read). Nothing outside the document is ever fetched: no DTD is loaded, no
// entity is substituted, no network is used.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace fnd {

class XMLReaderDelegate {
public:
    virtual ~XMLReaderDelegate() = default;
    virtual void didStartElement(const std::string& /*name*/,
                                 const std::map<std::string, std::string>& /*attributes*/) {}
    // Text and CDATA inside elements, possibly in several pieces; the standard escapes ("&amp;") decoded.
    virtual void foundCharacters(const std::string& /*text*/) {}
    // Also after an empty element (<a/>).
    virtual void didEndElement(const std::string& /*name*/) {}
};

// Reads the whole document; false (with the parser's reason) when it is not well-formed, after the
// callbacks of what was read before the fault.
[[nodiscard]] bool readXML(std::string_view document, XMLReaderDelegate& delegate,
                           std::string* error = nullptr);

} // namespace fnd
