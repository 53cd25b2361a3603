// A generic entity module ("lns"): one content list of the event, titled by the server. Its sections,
// categories and entities arrive with the generic entity feature.
#pragma once

#include "Base/Model/_HVEntityModule.h"

class HVEntityModule : public _HVEntityModule {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;

private:
    bool v3_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                      std::optional<HVError>* error);
    bool v4_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                      std::optional<HVError>* error);
};
