/*
 * Lays out the badge screen and copies the badge module's values into its code and labels. The
 * constructor finds the module, and viewDidLoad() chooses the symbology, adds the two labels and
 * asks for the first update. updateBarCode() does its work later, in a task posted to the main run
 * loop. The labels belong to the content view and are held weakly here, so they are locked before
 * each use.
 */
#include "Modules/Networking/HVBadgeViewController.h"

#include "Base/Model/HVBadgeModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/UI/HVMainView.h"
#include "Modules/Networking/HVBadgeEditViewController.h"
#include "Modules/Networking/HVBarCodeView.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Label.h"

HVBadgeViewController::HVBadgeViewController() {
    auto running = event();
    // Without an open event or a badge module this stays null; the screen still loads, and
    // updateBarCode() then leaves its texts alone.
    badgeModule_ =
        std::dynamic_pointer_cast<HVBadgeModule>(running ? running->moduleWithName("badge") : nullptr);
    setModule(badgeModule_);
    if (running)
        setTitle(running->nameForModuleWithName("badge"));
}

void HVBadgeViewController::viewDidLoad() {
    HVCodeViewController::viewDidLoad();
    auto code = barCodeView();
    auto content = mainView() ? mainView()->contentView() : nullptr;
    if (!code || !content)
        return;
    const ui::Rect bounds = content->bounds();
    // Only the exact "CODE39" asks for Code 39.
    code->setFormat(badgeModule_ && badgeModule_->codetype() == "CODE39" ? device::BarcodeSymbology::Code39
                                                                         : device::BarcodeSymbology::QRCode);
    // The margin that may stretch decides which edge a label keeps to: a flexible bottom margin
    // holds it at the top, a flexible top margin at the bottom. The width leaves 8 points on both
    // sides.
    auto label = [&](double y, unsigned margin) {
        auto made = std::make_shared<ui::Label>(ui::Rect{8, y, bounds.size.width - 16, 20});
        made->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | margin);
        made->setTextAlignment(gfx::TextAlignment::Center);
        made->setBackgroundColor(gfx::Color::clear());
        content->addSubview(made);
        return made;
    };
    auto name = label(72, ui::Autoresizing::FlexibleBottomMargin);
    // 72 points above the bottom, as the name is below the top.
    auto number = label(bounds.size.height - 20 - 8 - 44, ui::Autoresizing::FlexibleTopMargin);
    nameLabel_ = name;
    numberLabel_ = number;
    code->setTopLabel(name);
    code->setBottomLabel(number);
    updateBarCode();
}

void HVBadgeViewController::updateBarCode() {
    auto weak = fnd::weakSelf(this);
    // The screen may be gone by the time the task runs, so the task holds it weakly and then does
    // nothing.
    fnd::RunLoop::main().post([weak] {
        auto self = weak.lock();
        if (!self || !self->badgeModule_)
            return;
        if (auto name = self->nameLabel())
            name->setText(self->badgeModule_->badgeName());
        if (auto number = self->numberLabel())
            number->setText(self->badgeModule_->badgeNumber());
        if (auto code = self->barCodeView()) {
            // The code carries only the number, the same text as the label below it; the name is
            // not part of it.
            code->setText(self->badgeModule_->badgeNumber());
            // The labels changed: the code fits between them again.
            code->setNeedsLayout();
        }
    });
}

void HVBadgeViewController::edit() {
    auto form = std::make_shared<HVBadgeEditViewController>();
    form->setTitle(fnd::localizedString("global_modify"));
    form->show();
}
