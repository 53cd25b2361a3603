// The values of the visitor's own card in the card form: names, company, position, phone, e-mail, web site,
// badge number, address and the opt-in, with the module's data-protection and advertising texts.
#pragma once

#include "Platform/UI/FormKit.h"

#include <functional>
#include <string>
#include <vector>

class HVMeCardForm : public ui::Form {
public:
    std::string cnil;
    std::string advertisements;
    std::string firstName, lastName, company, position, phone, email, website, badge, address;
    bool optIn = false;
    // The button row's action.
    std::function<void(ui::FormFieldCell&)> submit;

    // Fills each empty value from the user dictionary's standard keys (HVUserKey).
    void fillWithStandardizedUser(const fnd::Value& user);

    // The opt-in row only when the module has a text to show above it.
    std::vector<ui::FormField> fields() override;
    fnd::Value value(const std::string& key) const override;
    void setValue(const std::string& key, const fnd::Value& value) override;

private:
    std::string* text(const std::string& key);
};
