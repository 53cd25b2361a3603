/*
 * Imports the booth layer of a map from a JSON dictionary. The generic mapper fills the plain
 * attributes first, then the two highlight colours are merged into one packed value, and last a
 * DeltaList creates, updates or removes the booths through the callbacks given here. The parser,
 * the exhibitor lookup and the version are handed on unchanged to each booth's own parseJSON.
 */
#include "Base/Model/HVMapBooths.h"

#include "Base/Model/DeltaList.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Base/Model/ValueTransformers.h"
#include "Platform/Store/Context.h"

bool HVMapBooths::parseJSON(const fnd::Value& json, ImportOperation* parser,
                            const HVExhibitorsDictionary& exhibitors, unsigned version,
                            std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static const MapperOptionTable& options = *new MapperOptionTable{
        {"size", MapperOptions::transformer(transformers::size())},
        {"colorH", MapperOptions::ignored()},
        {"colorV", MapperOptions::ignored()},
        {"booths", MapperOptions::ignored()},
    };
    if (!mapJSON(json, *this, &options, version, error))
        return false;
    // Starting from the stored value lets an update carry just one of the two colours. With 0x1234
    // stored and "colorH" 5, the low byte 0x34 stays and the result is 0x0534. Inputs are masked
    // to eight bits, so 256 becomes 0.
    auto colors = static_cast<std::uint16_t>(iColorsValue());
    if (const fnd::Value& high = json["colorH"]; high.isNumber())
        colors = static_cast<std::uint16_t>((colors & 0x00FF) | ((high.asInt() & 0xFF) << 8));
    if (const fnd::Value& low = json["colorV"]; low.isNumber())
        colors = static_cast<std::uint16_t>((colors & 0xFF00) | (low.asInt() & 0xFF));
    if (json["colorH"].isNumber() || json["colorV"].isNumber())
        setIColorsValue(colors);

    DeltaList<HVMapBooth, IntegerIdentifier> delta;
    delta.storedIdentifier = [](const HVMapBooth& booth) { return booth.id(); };
    delta.create = [this] {
        auto booth = HVMapBooth::insertInManagedObjectContext(*context());
        addBoothsObject(booth);
        return booth;
    };
    delta.remove = [this](const std::shared_ptr<HVMapBooth>& booth) {
        removeBoothsObject(booth);
        context()->deleteObject(booth);
    };
    delta.parse = [&](const std::shared_ptr<HVMapBooth>& booth, const fnd::Value& element,
                      std::optional<HVError>* failure) {
        return booth->parseJSON(element, parser, exhibitors, version, failure);
    };
    auto lookup = delta.lookupOf(booths());
    return delta.apply(json, lookup, error);
}
