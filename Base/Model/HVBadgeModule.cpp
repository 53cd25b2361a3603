/*
 * Keeps the "name" key out of the JSON mapping through one shared table.
 */
#include "Base/Model/HVBadgeModule.h"

const MapperOptionTable* HVBadgeModule::mappingOptions() const {
    static const MapperOptionTable& options = *new MapperOptionTable{{"name", MapperOptions::ignored()}};
    return &options;
}
