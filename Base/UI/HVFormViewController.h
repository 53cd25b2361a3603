// The base of the modal form screens (visit report, documentation request, card and badge forms, the
// visit-account log-in): a close button, presentation over the screen on top, a dismissal that saves the
// event store first, one progress overlay, the validation alert, and the bar colours of the event's design.
#pragma once

#include "Platform/UI/FormKit.h"

#include <memory>
#include <string>

class HVDesign;
class HVEvent;
namespace ui {
class ProgressOverlay;
}

class HVFormViewController : public ui::FormViewController {
public:
    // Takes the open event's design of module screens (none without an open event).
    explicit HVFormViewController(std::shared_ptr<ui::Form> form = nullptr);
    ~HVFormViewController() override;

    // The design taken at creation: a change while the form is open waits for the next form.
    const std::shared_ptr<HVDesign>& design() const { return design_; }

    // Wraps the form in a modal navigation controller and presents it over the visible screen of the root
    // navigation controller: from that controller, or from the screen it presents. Without a navigation
    // controller at the root nothing is shown; false then.
    bool show();
    // Saves the event store, then closes the form (subclasses call it once their work succeeded).
    virtual void dismiss();
    // The close button; a subclass may report a cancellation before dismissing.
    virtual void dismissItemTap();

    // One overlay per screen, made on first use over the form and shown again afterwards.
    void showProgressHUD();
    void hideProgressHUD();
    const std::shared_ptr<ui::ProgressOverlay>& hud() const { return hud_; }

    // A warning alert with the message and one "OK" button: missing values, server errors and failures alike.
    void showFormValidationErrorWithMessage(const std::string& message);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The open event, or none.
    static std::shared_ptr<HVEvent> openEvent();

private:
    void applyDesignColors();

    std::shared_ptr<HVDesign> design_;
    std::shared_ptr<ui::ProgressOverlay> hud_;
};
