/*
 * Builds a screen from a code view and a tool bar, and leaves the code itself and the form to
 * subclasses through updateBarCode and edit. The views are made once in viewDidLoad, the code is
 * requested after each appearance, and appearing and disappearing form a pair that shows and hides
 * the bar.
 */
#include "Modules/Networking/HVCodeViewController.h"

#include "Base/UI/HVMainView.h"
#include "Modules/Networking/HVBarCodeView.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"

void HVCodeViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    // The screen holds the button and the button its action, so a strong reference here would keep
    // the screen alive for good.
    auto weak = fnd::weakSelf(this);
    setToolbarItems({flexibleBarButtomItem(), barButtonItemWithTitle(fnd::localizedString("global_modify"),
                                                                     [weak] {
                                                                         if (auto screen = weak.lock())
                                                                             screen->edit();
                                                                     }),
                     flexibleBarButtomItem()});
    auto content = mainView() ? mainView()->contentView() : nullptr;
    if (!content)
        return;
    auto code = std::make_shared<HVBarCodeView>(content->bounds());
    code->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    content->addSubview(code);
    // Held weakly, as the content view owns it. Without a content view barCodeView() gives null,
    // yet updateBarCode is still called.
    barCodeView_ = code;
}

void HVCodeViewController::viewWillAppear(bool animated) {
    HVViewController::viewWillAppear(animated);
    showToolbar(true, animated);
}

void HVCodeViewController::viewDidAppear(bool animated) {
    HVViewController::viewDidAppear(animated);
    updateBarCode();
}

void HVCodeViewController::viewWillDisappear(bool animated) {
    HVViewController::viewWillDisappear(animated);
    showToolbar(false, animated);
}

void HVCodeViewController::showToolbar(bool shown, bool animated) {
    if (auto* navigation = navigationController()) {
        navigation->setToolbarHidden(!shown, animated);
        // The bar belongs to the navigation controller, so its translucency is undone along with
        // its visibility.
        navigation->toolbar().setTranslucent(shown);
    }
}
