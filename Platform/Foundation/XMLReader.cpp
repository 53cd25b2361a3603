/*
 * Pulls nodes one at a time from libxml2's text reader and turns them into delegate callbacks,
 * made synchronously from inside the loop. The reader belongs to readXML for the length of the
 * call, and its error handler writes into a string local to that call. When the loop ends in
 * failure, that string becomes the caller's reason.
 */
#include "Platform/Foundation/XMLReader.h"

#include <libxml/xmlreader.h>

#include <climits>
#include <memory>

namespace fnd {

namespace {

struct ReaderDeleter {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

// Copies at once, since libxml2 owns the string and may reuse it when the reader moves; null
// becomes an empty string.
std::string text(const xmlChar* value) {
    return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
}

// Keeps the first message and silences the default printing to standard error.
void keepFirstError(void* context, xmlError* error) {
    auto* first = static_cast<std::string*>(context);
    // Warnings rank below XML_ERR_ERROR and are passed over. Later errors are often mere
    // consequences of the first, so they don't replace it.
    if (first->empty() && error && error->message && error->level >= XML_ERR_ERROR) {
        *first = error->message;
        while (!first->empty() && (first->back() == '\n' || first->back() == ' '))
            first->pop_back();
        *first = "line " + std::to_string(error->line) + ": " + *first;
    }
}

} // namespace

bool readXML(std::string_view document, XMLReaderDelegate& delegate, std::string* error) {
    // xmlReaderForMemory takes the size as an int, so a longer document would not survive the cast
    // below.
    if (document.size() > static_cast<std::size_t>(INT_MAX)) {
        if (error)
            *error = "the document is too large";
        return false;
    }
    // XML_PARSE_NONET: no network; without XML_PARSE_NOENT and XML_PARSE_DTDLOAD no entity is replaced and no
    // outside DTD or entity is read.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
        xmlReaderForMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr, options));
    if (!reader) {
        if (error)
            *error = "the XML reader cannot start";
        return false;
    }
    std::string firstError;
    xmlTextReaderSetStructuredErrorHandler(reader.get(), keepFirstError, &firstError);
    int status = 0;
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
        switch (xmlTextReaderNodeType(reader.get())) {
        case XML_READER_TYPE_ELEMENT: {
            const std::string name = text(xmlTextReaderConstName(reader.get()));
            std::map<std::string, std::string> attributes;
            while (xmlTextReaderMoveToNextAttribute(reader.get()) == 1)
                attributes[text(xmlTextReaderConstName(reader.get()))] =
                    text(xmlTextReaderConstValue(reader.get()));
            // The loop left the cursor on an attribute, where xmlTextReaderIsEmptyElement answers
            // 0 even for <a/>.
            xmlTextReaderMoveToElement(reader.get());
            const bool empty = xmlTextReaderIsEmptyElement(reader.get()) == 1;
            delegate.didStartElement(name, attributes);
            // libxml2 reports no end node for <a/>, so its end is made here; <a></a> brings its
            // own.
            if (empty)
                delegate.didEndElement(name);
            break;
        }
        case XML_READER_TYPE_END_ELEMENT:
            delegate.didEndElement(text(xmlTextReaderConstName(reader.get())));
            break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            delegate.foundCharacters(text(xmlTextReaderConstValue(reader.get())));
            break;
        default:
            break;
        }
    }
    // 0 means the end of the document was reached; a negative status means the parser stopped at
    // an error.
    if (status == 0)
        return true;
    if (error)
        *error = firstError.empty() ? "the document is not well-formed XML" : firstError;
    return false;
}

} // namespace fnd
