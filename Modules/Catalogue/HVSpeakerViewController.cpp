/*
 * Fills the card of one stored speaker and passes the speaker's details on to the new contact
 * screen. The constructor looks up the module, setSpeaker hands the speaker to the base card, and
 * viewDidLoad builds the header and sections from it, so the speaker has to be set before the view
 * loads. addContact runs later, from an entry in the options, and reads the same speaker_.
 */
#include "Modules/Catalogue/HVSpeakerViewController.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVSpeaker.h"
#include "Base/Model/HVSpeakerModule.h"
#include "Base/UI/HVContactOpener.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Base/UI/StringExtensions.h"
#include "Modules/Catalogue/CatalogueCardSections.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"

HVSpeakerViewController::HVSpeakerViewController() {
    // speakerModule_ stays null when no event is running or when the module found has another
    // type; setModule is then called with null.
    if (auto running = event())
        speakerModule_ = std::dynamic_pointer_cast<HVSpeakerModule>(running->moduleWithName("speaker"));
    setModule(speakerModule_);
    setDoNotShowAds(true);
    analytics.xitiSubsite = 11;
    analytics.xitiPageCategories = {"Zoom_Speaker"};
}

HVSpeakerViewController::~HVSpeakerViewController() = default;

std::shared_ptr<HVSpeakerViewController> HVSpeakerViewController::speakerViewControllerWithSpeakerId(std::int64_t id) {
    // A null result of the lookup survives the cast, so one test covers both an unknown id and an
    // item of another type.
    auto speaker = std::dynamic_pointer_cast<HVSpeaker>(HVScreenServices::shared()->itemOfType("HVSpeaker", id));
    if (!speaker)
        return nullptr;
    auto card = std::make_shared<HVSpeakerViewController>();
    card->setSpeaker(speaker);
    return card;
}

// The early return compares pointers and keeps the statistics code from being added twice for one
// speaker. Passing null clears the item and adds no code.
void HVSpeakerViewController::setSpeaker(std::shared_ptr<HVSpeaker> speaker) {
    if (speaker == speaker_)
        return;
    speaker_ = std::move(speaker);
    setItemKey("speaker");
    setItem(speaker_);
    if (speaker_)
        addStatCode("FSPE", std::to_string(speaker_->idValue()));
}

void HVSpeakerViewController::viewDidLoad() {
    if (speaker_)
        analytics.xitiPage = speaker_->name();
    HVCardViewController::viewDidLoad();
    // The entry is added before the test for a speaker, so it also appears on an empty card;
    // addContact makes its own test and then does nothing. A kiosk does not offer it.
    if (!isKiosk())
        options.addCustomOption(fnd::localizedString("global_add_contact"), imageNamed("id-card"),
                                HVOptionAction::bind(this, &HVSpeakerViewController::addContact));
    if (!speaker_)
        return;
    const HVSpeaker& shown = *speaker_;
    // The header receives no subtitle at all, rather than an empty one, when neither the function
    // nor the company gives any text.
    std::string subtitle = stringWithString1(shown.function(), shown.company(), "\n");
    installHeader(shown.icon(), shown.name(), subtitle.empty() ? std::nullopt : std::optional(subtitle));

    catalogue::CardSections out(sections());
    out.text(HVTableViewSectionTypeBio, fnd::localizedString("spkd_bio"), shown.bio());
    auto contact = out.section(HVTableViewSectionTypeContactDetails, fnd::localizedString("global_contact_details"));
    // The row carries a link only when the address is usable, so that no map address is built from
    // a blank value.
    contact.row(HVTableViewRowTypeAddress, shown.address(),
                catalogue::usable(shown.address()) ? std::optional(addressURL(shown.address())) : std::nullopt);
    contact.phone(HVTableViewRowTypePhone, shown.phone());
    contact.row(HVTableViewRowTypeFax, shown.fax());
    contact.email(HVTableViewRowTypeEmail, shown.email());
    contact.web(HVTableViewRowTypeWeb, shown.website());
    contact.row(HVTableViewRowTypeContactFunction, shown.function());
    contact.close();
    out.documents(fnd::localizedString("exhd_doc"), shown.docs());

    loadLinkedModuleItems();
}

void HVSpeakerViewController::addContact() {
    if (!speaker_)
        return;
    const HVSpeaker& shown = *speaker_;
    HVNewContactRequest request;
    // Empty fields are skipped, so the request has no key for them: a speaker with only a name and
    // an email yields two values.
    auto put = [&](const char* key, const std::string& value) {
        if (!value.empty())
            request.values[key] = value;
    };
    put(HVPersonKeyNamePro, shown.name());
    put(HVPersonKeyFunction, shown.function());
    put(HVPersonKeyCompany, shown.company());
    put(HVPersonKeyAddress, shown.address());
    put(HVPersonKeyPhone1, shown.phone());
    put(HVPersonKeyEmail1, shown.email());
    put(HVPersonKeyWebsite, shown.website());
    put(HVPersonKeyNote, shown.bio());
    request.imageURL = shown.icon();
    // Without an address book the registry logs it and nothing opens.
    (void)HVScreenRegistry::shared()->make<HVNewContactSlot>(*this, request);
}

std::string HVSpeakerViewController::messageToShare() const {
    std::vector<std::string> parts;
    if (speaker_) {
        parts.push_back(speaker_->name());
        // The braces make a temporary list of strings that lives as long as the loop, so the
        // references taken from it stay valid. Function and company are tested separately, and
        // either may be left out.
        for (const std::string& part : {speaker_->function(), speaker_->company()})
            if (catalogue::usable(part))
                parts.push_back(part);
    }
    parts.push_back(HVCardViewController::messageToShare());
    return catalogue::joinedBySpaces(parts);
}
