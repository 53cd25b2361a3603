// The badge module: how to look a visitor's badge up at the badge service, and the badge data once found.
#pragma once

#include "Base/Model/HVMappedModule.h"
#include "Base/Model/_HVBadgeModule.h"

class HVBadgeModule : public HVMappedModule<_HVBadgeModule> {
protected:
    // "name" is left alone: the module keeps its module name.
    const MapperOptionTable* mappingOptions() const override;
};
