// The personal agenda module: the provider's connector, its help text and the fields of its log-in form.
#pragma once

#include "Base/Model/_HVMyAgendaModule.h"

class HVMyAgendaModule : public _HVMyAgendaModule {
public:
    // Reads "params": driver, help, "raz" (forget the stored agenda) and "form" (the log-in fields).
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;
};
