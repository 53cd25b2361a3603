// The about screen: application and content versions, the device identifier, the about text, the credits web
// site and the maker's, and optionally the licences.
#pragma once

#include "Base/UI/HVViewController.h"

namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

class HVCreditsViewController : public HVViewController {
public:
    HVCreditsViewController();

    std::shared_ptr<ui::ImageView> imageView() const { return imageView_; }
    std::shared_ptr<ui::Button> acknowledgementsButton() const { return acknowledgementsButton_; }
    std::shared_ptr<ui::Label> deviceLabel() const { return deviceLabel_; }
    std::shared_ptr<ui::Label> versionLabel() const { return versionLabel_; }
    std::shared_ptr<ui::Label> aboutLabel() const { return aboutLabel_; }
    // What the acknowledgements button opens (the licences screen of the layer above, when installed).
    static void setAcknowledgementsFactory(std::function<std::shared_ptr<ui::ViewController>()> factory);

    void visitWebsite();
    void visitSarvikWebsite();
    void showAcknowledgements();
    void versionLabelTapped();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Button> acknowledgementsButton_;
    std::shared_ptr<ui::Label> deviceLabel_;
    std::shared_ptr<ui::Label> versionLabel_;
    std::shared_ptr<ui::Label> aboutLabel_;
};
