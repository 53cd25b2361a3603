// The values of the documentation request: the visitor's address and a comment for the exhibitor.
#pragma once

#include "Platform/UI/FormKit.h"

#include <functional>
#include <string>
#include <vector>

class HVDocumentationForm : public ui::Form {
public:
    // The exhibitor's name, in the address row's header.
    std::string name;
    std::string email;
    std::string comment;
    // The button row's action.
    std::function<void(ui::FormFieldCell&)> submit;

    std::vector<ui::FormField> fields() override;
    fnd::Value value(const std::string& key) const override;
    void setValue(const std::string& key, const fnd::Value& value) override;
};
