// The choices of the programme search: any number of the event's days and rooms, and the search button.
#pragma once

#include "Platform/UI/FormKit.h"

#include <functional>
#include <string>
#include <vector>

class HVConferenceSearchForm : public ui::Form {
public:
    // Chosen: subsets of the available texts; empty when none is chosen.
    std::vector<std::string> days;
    std::vector<std::string> places;
    // Days as the event's day formatter writes them, and the sessions' rooms.
    std::vector<std::string> availableDays;
    std::vector<std::string> availablePlaces;
    // The button row's action.
    std::function<void(ui::FormFieldCell&)> submit;

    std::vector<ui::FormField> fields() override;
    fnd::Value value(const std::string& key) const override;
    void setValue(const std::string& key, const fnd::Value& value) override;
};
