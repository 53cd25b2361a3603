/*
 * Gives a row its icon from its type and decides whether it may keep a link. The icon is chosen
 * once, at construction, while the link is checked against the type held when it is set, so
 * changing the type later updates neither.
 */
#include "Base/UI/HVTableViewRow.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVEvent.h"
#include "Base/UI/HVScreenServices.h"
#include "Platform/Device/MailComposer.h"
#include "Platform/UI/Application.h"

namespace {

bool isKiosk() {
    // Without a current event the device does not count as a kiosk.
    auto ev = HVScreenServices::shared()->event();
    return ev && ev->borneValue();
}

} // namespace

HVTableViewRow::HVTableViewRow(std::int32_t type) : HVTableViewRow(type, defaultIconColor()) {}

HVTableViewRow::HVTableViewRow(std::int32_t type, std::optional<gfx::Color> color)
    : type_(type), color_(std::move(color)) {
    // A type without an icon name, such as 0, leaves the image empty, but the colour is still
    // kept.
    if (const char* icon = iconNameForType(type))
        image_ = color_ ? imageNamed(icon, color_) : imageNamed(icon);
}

gfx::Color HVTableViewRow::defaultIconColor() {
    return gfx::Color::grey(2.0 / 3);
}

const char* HVTableViewRow::iconNameForType(std::int32_t type) {
    switch (type) {
    case HVTableViewRowTypeAddress: return "address";
    case HVTableViewRowTypePhone:
    case HVTableViewRowTypeContactPhone: return "phone";
    case HVTableViewRowTypeWeb: return "web";
    case HVTableViewRowTypeEmail:
    case HVTableViewRowTypeContactEmail: return "email";
    case HVTableViewRowTypeFax: return "fax";
    case HVTableViewRowTypeContactName: return "person";
    case HVTableViewRowTypeContactFunction: return "function";
    default: return nullptr;
    }
}

void HVTableViewRow::setUrl(const std::string& url) {
    if (url == url_)
        return;
    switch (type_) {
    case HVTableViewRowTypeAddress:
    case HVTableViewRowTypePhone:
    case HVTableViewRowTypeContactPhone:
        if (isKiosk() || !ui::Application::shared().canOpenURL(url))
            return;
        break;
    case HVTableViewRowTypeEmail:
    case HVTableViewRowTypeContactEmail:
        // Only the device's ability to send mail is tested; the link's text is not examined.
        if (isKiosk() || !device::MailComposer::canSendMail())
            return;
        break;
    default:
        break;
    }
    url_ = url;
}
