// The badge form's values: the badge number, and the button that looks it up.
#pragma once

#include "Platform/UI/FormKit.h"

#include <functional>
#include <string>
#include <vector>

class HVBadgeForm : public ui::Form {
public:
    std::string badge;
    // The button row's action.
    std::function<void(ui::FormFieldCell&)> submit;

    std::vector<ui::FormField> fields() override;
    fnd::Value value(const std::string& key) const override;
    void setValue(const std::string& key, const fnd::Value& value) override;
};
