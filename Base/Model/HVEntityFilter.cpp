/*
 * Fills a filter from one piece of a module's filter string. parseString hands the piece to the
 * reader for version 3 or 4; each checks the number of fields before it sets anything, so a piece
 * that is too short fails with the filter untouched.
 */
#include "Base/Model/HVEntityFilter.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/JSONVersioning.h"
#include "Platform/Foundation/Value.h"

bool HVEntityFilter::parseString(std::string_view piece, const HVDescriptionsDictionary& descriptions,
                                 std::int32_t priority, unsigned version, std::optional<HVError>* error) {
    using Method = bool (HVEntityFilter::*)(std::string_view, const HVDescriptionsDictionary&, std::int32_t,
                                            unsigned, std::optional<HVError>*);
    return invokeParsingMethod(
        *this, entityName(),
        {VersionedMethod<Method>{3, &HVEntityFilter::v3_parseString}, {4, &HVEntityFilter::v4_parseString}},
        version, error, piece, descriptions, priority);
}

bool HVEntityFilter::v3_parseString(std::string_view piece, const HVDescriptionsDictionary& descriptions,
                                    std::int32_t priority, unsigned, std::optional<HVError>* error) {
    // Writing | for the separator, "text|Title|f1" gives type "text", name "Title" and the
    // description stored under "f1".
    auto fields = componentsSeparatedBy(piece, kFieldSeparator);
    if (fields.size() < 2)
        return failParsing(entityName(), fnd::Value(std::string(piece)), error);
    setType(fnd::Value(fields[0]));
    setName(fnd::Value(fields[1]));
    setPrioValue(priority);
    // Without a third field the description is left as it is; an unknown identifier clears it.
    if (fields.size() > 2) {
        auto found = descriptions.find(fields[2]);
        setEntityFieldDescription(found == descriptions.end() ? nullptr : found->second);
    }
    return true;
}

bool HVEntityFilter::v4_parseString(std::string_view piece, const HVDescriptionsDictionary& descriptions,
                                    std::int32_t priority, unsigned, std::optional<HVError>* error) {
    auto fields = componentsSeparatedBy(piece, kFieldSeparator);
    if (fields.size() < 3)
        return failParsing(entityName(), fnd::Value(std::string(piece)), error);
    setType(fnd::Value(fields[0]));
    setName(fnd::Value(fields[1]));
    setId(fnd::Value(fields[2]));
    // Display is on for exactly "true"; a missing fourth field turns it off.
    setDisplayValue(fields.size() > 3 && fields[3] == "true");
    setPrioValue(priority);
    // For this type the identifier also names a field description. Other types leave the
    // description alone.
    if (fields[0] == "categories" && !fields[2].empty()) {
        auto found = descriptions.find(fields[2]);
        setEntityFieldDescription(found == descriptions.end() ? nullptr : found->second);
    }
    return true;
}
