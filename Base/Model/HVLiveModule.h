// The live pages module: up to three live web pages (social feed, message wall, news) listed in the menu.
#pragma once

#include "Base/Model/_HVLiveModule.h"

class HVLiveModule : public _HVLiveModule {
public:
    // Replaces the items by those of "twitter", "wall" and "news".
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;
};
