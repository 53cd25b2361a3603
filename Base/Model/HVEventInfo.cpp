#include "Base/Model/HVEventInfo.h"

#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"

namespace {

// One table per API version: the dates of the modules JSON's "infos" (version 4, milliseconds) must not be
// read with the transformer of the event JSON (version 3, ISO texts).
MapperOptionTable options(unsigned version) {
    return {{"start", MapperOptions::transformer(transformers::date(version))},
            {"end", MapperOptions::transformer(transformers::date(version))},
            {"icon", MapperOptions::image()},
            {"splash", MapperOptions::image()},
            {"spimg", MapperOptions::image("sponsorImage")},
            {"splink", MapperOptions::renamed("sponsorLink")},
            {"sptime", MapperOptions::renamed("sponsorTime")},
            {"spreload", MapperOptions::renamed("sponsorReload")},
            {"distitle", MapperOptions::renamed("disclaimerTitle")},
            {"discontent", MapperOptions::renamed("disclaimerContent")},
            {"lat", MapperOptions::renamed("lattitude")},
            {"lgt", MapperOptions::renamed("longitude")},
            {"xtsd", MapperOptions::renamed("xitiSubdomain")},
            {"xtsite", MapperOptions::renamed("xitiSiteId")}};
}

} // namespace

bool HVEventInfo::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                            std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entity().name(), json, error);
    static VersionedOptionTables tables(options);
    return mapJSON(json, *this, &tables.forVersion(version), version, error);
}
