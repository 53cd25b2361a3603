// A localised string table: the "key" = "value"; text of a <lang>.lproj/<Table>.strings resource.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// The file format, in UTF-8 (a UTF-16 file with a byte-order mark is accepted too):
//   /* comments */ and // line comments
//   "key" = "value";        keys may also be bare words of letters, digits and _ . - /
// Escapes in quoted texts: \" \\ \' \n \t \r \0 \uXXXX and \UXXXX (a UTF-16 unit; pairs combine). A later
// entry with the same key replaces the earlier one.
class StringsTable {
public:
    // On a syntax error the entries before it are kept and error() tells where it stopped.
    static StringsTable parse(std::string_view contents);
    // An unreadable file gives an empty table with an error.
    static StringsTable load(const std::string& path);

    std::optional<std::string> find(std::string_view key) const;
    const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }
    const std::string& error() const { return error_; }

private:
    std::map<std::string, std::string, std::less<>> entries_;
    std::string error_;
};

} // namespace fnd
