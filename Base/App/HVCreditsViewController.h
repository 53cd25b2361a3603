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

    std::shared_ptr<ui::ImageView> imageView() const { return m_imageView; }
    std::shared_ptr<ui::Button> acknowledgementsButton() const { return m_acknowledgementsButton; }
    std::shared_ptr<ui::Label> deviceLabel() const { return m_deviceLabel; }
    std::shared_ptr<ui::Label> versionLabel() const { return m_versionLabel; }
    std::shared_ptr<ui::Label> aboutLabel() const { return m_aboutLabel; }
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
    std::shared_ptr<ui::ImageView> m_imageView;
    std::shared_ptr<ui::Button> m_acknowledgementsButton;
    std::shared_ptr<ui::Label> m_deviceLabel;
    std::shared_ptr<ui::Label> m_versionLabel;
    std::shared_ptr<ui::Label> m_aboutLabel;
};
