// Alerts and action sheets hold themselves through their windows until they are answered: one a test leaves
// up would cover the screens of the tests after it in the same process. Fixtures put them away at the end.
#pragma once

#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Window.h"

#include <memory>
#include <vector>

// The alerts on screen, newest last.
inline std::vector<std::shared_ptr<ui::AlertView>> shownAlerts() {
    std::vector<std::shared_ptr<ui::AlertView>> alerts;
    for (ui::Window* window : ui::Application::shared().windows())
        for (const auto& view : window->subviews())
            if (auto alert = std::dynamic_pointer_cast<ui::AlertView>(view); alert && alert->isVisible())
                alerts.push_back(alert);
    return alerts;
}

// Answers every alert and action sheet still shown with its cancel button; returns how many there were.
inline int dismissShownAlerts() {
    std::vector<std::shared_ptr<ui::View>> shown;
    for (ui::Window* window : ui::Application::shared().windows())
        for (const auto& view : window->subviews())
            shown.push_back(view);
    int dismissed = 0;
    for (const auto& view : shown) {
        if (auto alert = std::dynamic_pointer_cast<ui::AlertView>(view); alert && alert->isVisible()) {
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
            ++dismissed;
        } else if (auto sheet = std::dynamic_pointer_cast<ui::ActionSheet>(view); sheet && sheet->isVisible()) {
            sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
            ++dismissed;
        }
    }
    return dismissed;
}
