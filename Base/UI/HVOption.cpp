/*
 * Holds the state of one panel entry and announces its changes. The setters skip a value already
 * held, then store the new one and call postUpdate, so an observer reads the new state during the
 * notification. Running the option hands its action either the parameter or the option itself.
 */
#include "Base/UI/HVOption.h"

#include "Base/UI/HVImageLoading.h"
#include "Base/UI/ImageExtensions.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/ImageView.h"

HVOption::HVOption(std::string title, gfx::ImagePtr icon, HVOptionAction action,
                   HVOptionParameter actionParameter)
    : title_(std::move(title)), icon_(std::move(icon)), action_(std::move(action)),
      actionParameter_(std::move(actionParameter)) {}

HVOption::~HVOption() = default;

void HVOption::postUpdate() {
    // The sender is the address of the HVOption part, for derived classes too, so compare it with
    // an HVOption pointer.
    fnd::NotificationCenter::defaultCenter().post(HVOptionUpdateNotification, static_cast<const void*>(this));
}

void HVOption::setTitle(const std::string& title) {
    if (&title == &title_)
        return;
    title_ = title;
    postUpdate();
}

void HVOption::setSubTitle(const std::string& subTitle) {
    if (&subTitle == &subTitle_)
        return;
    subTitle_ = subTitle;
    postUpdate();
}

void HVOption::setIcon(gfx::ImagePtr icon) {
    if (icon == icon_)
        return;
    icon_ = std::move(icon);
    postUpdate();
}

void HVOption::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    postUpdate();
}

void HVOption::setSelected(bool selected) {
    if (selected == selected_)
        return;
    selected_ = selected;
    postUpdate();
}

void HVOption::execute() {
    // Nil also covers an object parameter that has since died, as it is held weakly; the action
    // then receives the option. An index, even 0, is never nil.
    if (actionParameter_.isNil())
        action_.perform(HVOptionParameter(shared_from_this()));
    else
        action_.perform(actionParameter_);
}

void HVOption::loadURL(const std::string& url, gfx::ImagePtr placeholder) {
    setIcon(std::move(placeholder));
    // A view of our own carries the load: the loader keeps only the latest load of each view.
    auto holder = std::make_shared<ui::ImageView>();
    // The local pointer ends with this call, so the member keeps the view alive until the image
    // arrives.
    iconLoad_ = holder;
    hv_setImageWithURL(holder, url, nullptr, fnd::bindWeak(this, [](HVOption& self, gfx::ImagePtr image) {
                           self.iconLoad_.reset();
                           if (!image)
                               return;
                           self.setIcon(image);
                           self.setIcon(resizeToFit(image, {28, 28}));
                       }));
}
