// The values of the visit-account log-in: a badge number, or a login and a password, under a help text.
#pragma once

#include "Platform/UI/FormKit.h"

#include <functional>
#include <string>
#include <vector>

class HVAccountForm : public ui::Form {
public:
    // The badge number instead of the login and password.
    bool useBadge = false;
    // Shown above the first field.
    std::string help;
    std::string login;
    std::string password;
    std::string badge;
    // The button row's action.
    std::function<void(ui::FormFieldCell&)> submit;

    std::vector<ui::FormField> fields() override;
    fnd::Value value(const std::string& key) const override;
    void setValue(const std::string& key, const fnd::Value& value) override;
};
