// A module class of the module name table: its entity and how to make one.
#pragma once

#include "Platform/Store/Forward.h"

#include <memory>
#include <string_view>

class HVModule;

struct HVModuleClass {
    std::string_view moduleName;
    std::string_view entityName;
    std::shared_ptr<HVModule> (*insert)(store::Context& context);
};
