// What a card does with its item: the visit-plan toggle behind the visit-account log-in, the note, sharing
// and the mail its rows write.
#include "Base/Core/HVAppConfig.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/UI/HVCardViewController.h"
#include "Base/UI/HVDetailRowSelection.h"
#include "Base/UI/HVNoteOpener.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptionsViewController.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVVisitOptionAnimation.h"
#include "Base/UI/SmallControls.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/LocalizedFormat.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"

namespace {

const gfx::Color lightGrey = gfx::Color::grey(2.0 / 3);

// "exhibitor" gives "Exhibitor": the record entities are "HVVisit" and "HVNote" followed by it.
std::string capitalized(const std::string& key) {
    // The other letters are lowered, so "EXHIBITOR" gives "Exhibitor" too. The casts to unsigned
    // char are needed because toupper and tolower are undefined for negative values.
    std::string out = key;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(out[i]))
                                          : std::tolower(static_cast<unsigned char>(out[i])));
    return out;
}

} // namespace

// MARK: Visit state

void HVCardViewController::updateVisitButton() {
    // A record in the item's "visit" relation means that the item is planned. The key is checked
    // first because an entity may lack that relation.
    bool inPlan = itemAnswers("visit") && item_->toOne("visit") != nullptr;
    auto running = event();
    std::string visitName = running ? running->nameForModuleWithName("visit") : std::string();
    std::string title = fnd::formatLocalized(
        fnd::localizedString(inPlan ? "global_remove_from_X" : "global_add_to_X"), visitName);
    // The option and the table row show the same state, and each is optional: they exist once
    // viewDidLoad has added them.
    if (visitOption_) {
        visitOption_->setIcon(imageNamed(inPlan ? "full-option" : "empty-option"));
        visitOption_->setTitle(title);
    }
    if (!visitIndexPath_)
        return;
    if (auto row = rowAtIndexPath(*visitIndexPath_)) {
        row->setImage(imageNamed(inPlan ? "full-small" : "empty-small", lightGrey));
        row->setTitle(title);
    }
    // The first call comes from viewDidLoad, where the table may not have been made yet; the row
    // then already holds the right title and picture when the table loads.
    if (auto table = tableView())
        table->reloadRowsAtIndexPaths({*visitIndexPath_}, ui::TableViewRowAnimation::None);
}

// MARK: Log-in check

void HVCardViewController::visitClicked() {
    // Both flags are set before the log-in check, because didAuthenticate reads them later to
    // resume the action that was interrupted.
    addedFromTableView_ = false;
    authenticatedForNote_ = false;
    if (visitAccountNeedsAuthentication(event().get()))
        showAuthenticationViewControllerWithDelegate(fnd::weakSelf(this));
    else
        addToVisit();
}

void HVCardViewController::visitClickedFromTableView() {
    // Remembered across the log-in, so that the animation still starts from the row and not from
    // the option.
    addedFromTableView_ = true;
    authenticatedForNote_ = false;
    if (visitAccountNeedsAuthentication(event().get()))
        showAuthenticationViewControllerWithDelegate(fnd::weakSelf(this));
    else
        addToVisitFromTableView();
}

void HVCardViewController::noteClicked() {
    // The other flag can keep its old value, since didAuthenticate looks at this one first.
    authenticatedForNote_ = true;
    if (visitAccountNeedsAuthentication(event().get()))
        showAuthenticationViewControllerWithDelegate(fnd::weakSelf(this));
    else
        goToNote();
}

void HVCardViewController::didAuthenticate(ui::ViewController*, const std::shared_ptr<HVAccount>& account) {
    auto accountModule = account ? account->module() : nullptr;
    // Only the account of the "visit" module guards these actions; a log-in to any other account
    // resumes nothing.
    if (!accountModule || accountModule->name() != "visit")
        return;
    if (authenticatedForNote_)
        goToNote();
    else if (addedFromTableView_)
        addToVisitFromTableView();
    else
        addToVisit();
}

// MARK: Toggling

void HVCardViewController::addToVisit() {
    toggleVisit(false);
}

void HVCardViewController::addToVisitFromTableView() {
    toggleVisit(true);
}

// Removes the item's plan record when it has one and inserts one otherwise. The option and the row
// are not touched here: the observer that setItem puts on the item's "visit" relation calls
// updateVisitButton when the relation is set.
void HVCardViewController::toggleVisit(bool fromTableView) {
    // Found again: the item may have gone while the log-in form was up.
    auto item = currentItem();
    auto context = services()->managedObjectContext();
    if (!item || !context || itemKey_.empty() || !itemAnswers("visit"))
        return;
    auto record = item->toOne("visit");
    // The animation shows the change in the number of planned items: -1 for a removal, 1 for an
    // addition.
    long count = record ? -1 : 1;
    if (fromTableView) {
        auto table = tableView();
        // Without a table or a cell for the visit row only the animation is left out; the toggle
        // itself goes on.
        auto cell = table && visitIndexPath_ ? table->cellForRowAtIndexPath(*visitIndexPath_) : nullptr;
        if (cell)
            visitBadge.startFromView(cell->imageView(), count, lightGrey);
    } else {
        startVisitAnimFromOption(*this, visitOption_.get(), count);
    }
    if (record) {
        context->deleteObject(record);
        sendXitiClickWithVisit(false);
        return;
    }
    // The item key names both the record's entity and its relation to the item: "product" inserts
    // an "HVVisitProduct" and links it through "product".
    auto added = context->insertObject("HVVisit" + capitalized(itemKey_));
    if (!added)
        return;
    added->setToOne(itemKey_, item);
    added->setToOne("visit", visit_);
    sendXitiClickWithVisit(true);
}

void HVCardViewController::sendXitiClickWithVisit(bool added) {
    // The click is reported under the item's name, so an item without one sends nothing.
    if (!itemAnswers("name"))
        return;
    std::string name = item_->attributeValue("name").textOr("");
    if (name.empty())
        return;
    services()->sendClick(name, 3, analytics.xitiSubsite, {"Bookmark", added ? "Save" : "Unsave"});
}

// MARK: Note

void HVCardViewController::goToNote() {
    // The item is looked up again for the same reason as in toggleVisit: a log-in may have come
    // between the tap and this call.
    auto item = currentItem();
    auto context = services()->managedObjectContext();
    if (!item || !context || itemKey_.empty() || !itemAnswers("note"))
        return;
    // Stays empty for an entity without an "id"; the request then carries no identifier and no
    // statistic is added.
    std::optional<std::int64_t> identifier;
    if (itemAnswers("id")) {
        identifier = item->attributeValue("id").asInt();
        std::string moduleName = module() ? module()->name() : std::string();
        // The ASCII record separator joins the two parts: module "product" and id 12 give
        // "product", that character, then "12".
        addStatCode("NOTE", moduleName + '\x1e' + std::to_string(*identifier));
    }
    auto note = item->toOne("note");
    // An item keeps a single note: an existing one is opened again, and a new one is linked to the
    // item and the visit before the screen gets it.
    if (!note) {
        note = context->insertObject("HVNote" + capitalized(itemKey_));
        if (!note)
            return;
        note->setToOne(itemKey_, item);
        note->setToOne("visit", visit_);
    }
    HVNoteRequest request;
    request.module = module();
    request.note = note;
    request.noteName = itemAnswers("name") ? item->attributeValue("name").textOr("") : std::string();
    request.noteId = identifier;
    // Without a screen from the registry nothing is pushed.
    if (auto screen = HVScreenRegistry::shared()->make<HVNoteScreenSlot>(request))
        pushScreen(screen, this);
}

// MARK: Sharing

std::string HVCardViewController::messageToShare() const {
    auto config = services()->config();
    // A configuration named "Expo" gives "#Expo"; without a configuration or a name the text is
    // the bare "#".
    std::string name = config ? config->name().value_or("") : std::string();
    return "#" + name;
}

void HVCardViewController::share() {
    // Sharing runs in three steps: this list, the composer once a network is selected, and the
    // post once the text is validated. The card is the delegate of the first two and keeps the
    // chosen network in socialNetworkId_ between them.
    presentShareNetworkList(*this, {"fb", "tw", "ln"}, fnd::weakSelf(this));
}

void HVCardViewController::selectionViewControllerDidSelectItem(HVSelectionViewController&,
                                                                const std::shared_ptr<HVSelectableItem>& item) {
    auto network = std::dynamic_pointer_cast<HVSocialNetworkItem>(item);
    if (!network)
        return;
    socialNetworkId_ = network->socialNetworkId();
    if (socialNetworkId_)
        presentShareComposer(*this, *socialNetworkId_, messageToShare(), fnd::weakSelf(this));
}

void HVCardViewController::didValidateText(ui::ViewController&, const std::string& text) {
    // The network is taken out of the member before posting, so a second validation finds none and
    // posts nothing.
    if (auto network = std::exchange(socialNetworkId_, nullptr))
        postSharedText(*network, text);
}

void HVCardViewController::textEditViewControllerCanceled(ui::ViewController&) {
    // Forgotten here, so that no later validation can post to the network of a cancelled text.
    socialNetworkId_.reset();
}

// MARK: Mail

void HVCardViewController::sendEmailTo(const std::string& recipient, const std::string& subject,
                                       const std::string& message) {
    ::sendEmailTo(*this, recipient, subject, message, fnd::weakSelf(this));
}

void HVCardViewController::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                                    ui::MailComposeResult result) {
    finishMailComposer(controller, result);
}
