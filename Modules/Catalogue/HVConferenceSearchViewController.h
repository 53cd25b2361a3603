// The programme search's form: days and rooms to choose, and the button that lists the matching sessions.
// On a phone it is pushed and pushes its results over itself; on a pad it is presented with a close button,
// and a search closes it and pushes the results on the stack it was opened from.
#pragma once

#include "Platform/UI/FormKit.h"

#include <memory>
#include <string>
#include <vector>

class HVConferenceSearchForm;

class HVConferenceSearchViewController : public ui::FormViewController {
public:
    HVConferenceSearchViewController(std::vector<std::string> days, std::vector<std::string> places);

    std::shared_ptr<HVConferenceSearchForm> searchForm() const;
    // The stack the results go on, on a pad.
    std::shared_ptr<ui::NavigationController> parentNavigationController() const { return parent_.lock(); }
    void setParentNavigationController(const std::shared_ptr<ui::NavigationController>& parent) { parent_ = parent; }

    void viewDidLoad() override;
    void dismiss();
    // The button's action: the results of the form's choices.
    void submitConferenceSearchForm(ui::FormFieldCell& sender);

    // Opens the form from the screen: pushed on a phone, presented over the screen's stack on a pad.
    static void open(ui::ViewController& from, std::vector<std::string> days, std::vector<std::string> places);

private:
    std::weak_ptr<ui::NavigationController> parent_;
};
