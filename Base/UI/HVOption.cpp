#include "Base/UI/HVOption.h"

#include "Base/UI/HVImageLoading.h"
#include "Base/UI/ImageExtensions.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/ImageView.h"

HVOption::HVOption(std::string title, gfx::ImagePtr icon, HVOptionAction action,
                   HVOptionParameter actionParameter)
    : m_title(std::move(title)), m_icon(std::move(icon)), m_action(std::move(action)),
      m_actionParameter(std::move(actionParameter)) {}

HVOption::~HVOption() = default;

void HVOption::postUpdate() {
    fnd::NotificationCenter::defaultCenter().post(HVOptionUpdateNotification, static_cast<const void*>(this));
}

void HVOption::setTitle(const std::string& title) {
    if (&title == &m_title)
        return;
    m_title = title;
    postUpdate();
}

void HVOption::setSubTitle(const std::string& subTitle) {
    if (&subTitle == &m_subTitle)
        return;
    m_subTitle = subTitle;
    postUpdate();
}

void HVOption::setIcon(gfx::ImagePtr icon) {
    if (icon == m_icon)
        return;
    m_icon = std::move(icon);
    postUpdate();
}

void HVOption::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    postUpdate();
}

void HVOption::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    postUpdate();
}

void HVOption::execute() {
    if (m_actionParameter.isNil())
        m_action.perform(HVOptionParameter(shared_from_this()));
    else
        m_action.perform(m_actionParameter);
}

void HVOption::loadURL(const std::string& url, gfx::ImagePtr placeholder) {
    setIcon(std::move(placeholder));
    // A view of our own carries the load: the loader keeps only the latest load of each view.
    auto holder = std::make_shared<ui::ImageView>();
    m_iconLoad = holder;
    std::weak_ptr<HVOption> weak = weak_from_this();
    hv_setImageWithURL(holder, url, nullptr, [weak](gfx::ImagePtr image) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_iconLoad.reset();
        if (!image)
            return;
        self->setIcon(image);
        self->setIcon(resizeToFit(image, {28, 28}));
    });
}
