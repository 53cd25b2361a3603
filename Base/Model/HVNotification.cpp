#include "Base/Model/HVNotification.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Bundle.h"

namespace {

MapperOptionTable options(unsigned version) {
    return {{"date", MapperOptions::transformer(transformers::date(version))}};
}

} // namespace

bool HVNotification::parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static VersionedOptionTables tables(options);
    if (!mapJSON(json, *this, &tables.forVersion(version), 4, error))
        return false;
    if (title().empty()) {
        auto event = this->event();
        auto name = event ? event->name() : std::string();
        setTitle(name.empty() ? fnd::Value(fnd::localizedString("global_notification")) : fnd::Value(name));
    }
    return true;
}
