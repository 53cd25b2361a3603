// Empties the standard defaults: the tests of a program share one defaults file, and each starts without
// what the one before stored.
#pragma once

#include "Platform/Foundation/UserDefaults.h"

inline void emptyStandardDefaults() {
    auto& defaults = fnd::UserDefaults::standard();
    const fnd::Value stored = defaults.dictionaryRepresentation();
    if (stored.isDictionary())
        for (const auto& key : stored.asDictionary().keys())
            defaults.removeObjectForKey(key);
    defaults.synchronize();
}
