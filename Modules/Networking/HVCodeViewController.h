// The base of the screens that show a code full screen for another person to scan (the own card, the badge):
// the code view filling the content, one "Modify" button in the middle of a tool bar that shows, translucent,
// while the screen is on top, and the code read again each time the screen appears, since it may have changed
// in the form shown over the screen.
#pragma once

#include "Base/UI/HVViewController.h"

#include <memory>

class HVBarCodeView;

class HVCodeViewController : public HVViewController {
public:
    std::shared_ptr<HVBarCodeView> barCodeView() const { return barCodeView_.lock(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Shows the screen's code, on the main queue.
    virtual void updateBarCode() = 0;
    // The tool bar's button: the screen's form over it.
    virtual void edit() = 0;

private:
    void showToolbar(bool shown, bool animated);

    std::weak_ptr<HVBarCodeView> barCodeView_;
};
