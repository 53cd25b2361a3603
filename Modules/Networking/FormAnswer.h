// Hands a connection's answer to a form while the form lives: a running request does not keep a closed form.
// The form has connectionDidFinishLoading(HVConnection&) and connectionDidFail(HVConnection&), reachable by
// this class.
#pragma once

#include "Base/Network/HVConnection.h"
#include "Platform/UI/ViewController.h"

#include <memory>

template <class Form> class FormAnswer : public HVConnectionDelegate {
public:
    explicit FormAnswer(std::weak_ptr<ui::ViewController> form) : form_(std::move(form)) {}
    void connectionDidFinishLoading(HVConnection& connection) override {
        if (auto form = std::dynamic_pointer_cast<Form>(form_.lock()))
            form->connectionDidFinishLoading(connection);
    }
    void connectionDidFailWithError(HVConnection& connection, const net::Error&) override {
        if (auto form = std::dynamic_pointer_cast<Form>(form_.lock()))
            form->connectionDidFail(connection);
    }

private:
    std::weak_ptr<ui::ViewController> form_;
};
