// The form objects of the attendee's screens: the sign-in with its way to the sign-up, the sign-up and the
// profile. Each lists its fields in the order shown; a button field calls `submit` with its cell.
#pragma once

#include "Platform/UI/FormKit.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class HVAttendeeSignUpViewController;

// A form whose values live by key, with the action of its one button.
class HVAttendeeFieldsForm : public ui::Form {
public:
    fnd::Value value(const std::string& key) const override;
    void setValue(const std::string& key, const fnd::Value& value) override;
    std::function<void(ui::FormFieldCell&)> submit;

protected:
    // The button in a section of its own.
    ui::FormField button(const std::string& title) const;

private:
    std::map<std::string, fnd::Value> values_;
};

class HVAttendeeSignInForm final : public HVAttendeeFieldsForm {
public:
    std::vector<ui::FormField> fields() override;
};

class HVAttendeeSignUpForm final : public HVAttendeeFieldsForm {
public:
    std::vector<ui::FormField> fields() override;
};

class HVAttendeeProfileForm final : public HVAttendeeFieldsForm {
public:
    std::vector<ui::FormField> fields() override;
};

// The sign-in fields inline, then a row that pushes the sign-up screen, which the form then keeps.
class HVAttendeeForm final : public ui::Form {
public:
    HVAttendeeForm();
    std::vector<ui::FormField> fields() override { return {signInField(), signUpField()}; }
    fnd::Value value(const std::string& key) const override;
    void setValue(const std::string& key, const fnd::Value& value) override;

    ui::FormField signInField() const;
    ui::FormField signUpField();
    const std::shared_ptr<HVAttendeeSignInForm>& signIn() const { return signIn_; }
    const std::shared_ptr<HVAttendeeSignUpViewController>& signUp() const { return signUp_; }

private:
    std::shared_ptr<HVAttendeeSignInForm> signIn_;
    std::shared_ptr<HVAttendeeSignUpViewController> signUp_;
};
