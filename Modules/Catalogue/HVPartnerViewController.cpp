/*
 * Shows a partner as a card with a header, a description and contact rows. The static maker looks
 * the partner up by id and sets it on a new card; viewDidLoad then reads it once to build the
 * rows. A partner set after loading therefore changes nothing on screen. Missing texts leave out
 * their row, and a section without rows is left out too.
 */
#include "Modules/Catalogue/HVPartnerViewController.h"

#include "Base/Model/HVEvent.h"
#include "Base/UI/HVHeaderView.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Base/UI/StringExtensions.h"
#include "Platform/Device/MailComposer.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Application.h"

namespace {

// The partner's text of that key when it has one.
std::string present(const HVPartner& partner, std::string_view key) {
    // A missing value and one that isn't text both come back as empty, so callers need a single
    // test.
    fnd::Value value = partner.attributeValue(key);
    return value.isText() ? std::string(value.asText()) : std::string();
}

} // namespace

HVPartnerViewController::HVPartnerViewController() {
    // The module stays null without a running event or when "info" is of another type.
    if (auto running = event())
        infoModule_ = std::dynamic_pointer_cast<HVInfoModule>(running->moduleWithName("info"));
    setModule(infoModule_);
    setNoteDisabled(true);
    setSharingDisabled(true);
    setDoNotShowAds(true);
}

HVPartnerViewController::~HVPartnerViewController() = default;

std::shared_ptr<HVPartnerViewController> HVPartnerViewController::partnerViewControllerWithPartnerId(
    std::int64_t partnerId) {
    auto context = HVScreenServices::shared()->managedObjectContext();
    if (!context)
        return nullptr;
    store::FetchRequest request{std::string(HVPartner::entityName())};
    // The id is compared in the store, so only matching partners are loaded.
    request.predicate = store::Predicate::format("id == %@", partnerId);
    std::string error;
    auto found = context->fetch(request, &error);
    // A failed fetch, an empty result and an object of another type all end as null. If several
    // partners share the id, the last one is taken.
    auto partner = error.empty() && !found.empty() ? std::dynamic_pointer_cast<HVPartner>(found.back()) : nullptr;
    if (!partner)
        return nullptr;
    auto card = std::make_shared<HVPartnerViewController>();
    card->setPartner(partner);
    return card;
}

// Empty without a partner, so it can be called on a card that has none.
std::string HVPartnerViewController::iconURL() const {
    return partner_ ? partner_->icon() : std::string();
}

void HVPartnerViewController::viewDidLoad() {
    HVCardViewController::viewDidLoad();
    // The base's setup still runs for a card without partner; only the content is left out.
    if (!partner_)
        return;
    installHeader(iconURL(), partner_->name(), std::nullopt);

    // Both sections are made first and join the card at the end, once it is known whether they
    // have rows.
    auto description = HVTableViewSection::sectionWithType(HVTableViewSectionTypeDescription);
    auto contact = HVTableViewSection::sectionWithType(HVTableViewSectionTypeContactDetails);
    if (std::string desc = present(*partner_, "desc"); !desc.empty()) {
        auto row = std::make_shared<HVTableViewRow>();
        row->setTitle(desc);
        description->rows.push_back(row);
    }
    // The link is optional: a text for which no URL can be made still shows as a row, just without
    // one.
    auto contactRow = [&](std::int32_t type, const std::string& title, std::optional<std::string> url) {
        auto row = std::make_shared<HVTableViewRow>(type);
        row->setTitle(title);
        if (url)
            row->setUrl(*url);
        contact->rows.push_back(row);
    };
    if (std::string tel = present(*partner_, "tel"); !tel.empty())
        contactRow(HVTableViewRowTypePhone, tel, phoneNumberURL(tel));
    // Whether the device can send mail is passed along, so the link can depend on it.
    if (std::string mail = present(*partner_, "mail"); !mail.empty())
        contactRow(HVTableViewRowTypeEmail, mail, emailURL(mail, device::MailComposer::canSendMail()));
    if (std::string web = present(*partner_, "web"); !web.empty())
        contactRow(HVTableViewRowTypeWeb, web, websiteURL(web));
    // Description first, then contact; an empty section would otherwise appear without content.
    if (!description->rows.empty())
        sections().push_back(description);
    if (!contact->rows.empty())
        sections().push_back(contact);
}
