/*
 * Shows the networking module's cards in one of two orders, by last name under initials or by day
 * with the newest first. The index kept in sortIndex_ ties the parts together: sort() stores it
 * with the matching descriptors and section key and reloads, and both title methods read it to
 * turn raw section names into shown ones. Searching narrows the same list. A tapped row becomes an
 * address-book record on a contact screen, while the add row and the add option open the bar code
 * reader.
 */
#include "Modules/Networking/HVNetworkingMeCardsViewController.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVNetworkingMeCard.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/UI/HVContactOpener.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVTableViewHeaderCells.h"
#include "Modules/Networking/HVBarCodeViewController.h"
#include "Modules/Networking/HVPersonBuilder.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TableViewCell.h"

#include <map>

namespace {

// The section of cards without a last name: the model's empty-value marker, shown as "#".
bool isEmptySection(const std::string& name) {
    // An empty text counts as well, so a section value that compareSections reads as "" lands
    // beside the marker.
    return name.empty() || name == HVTerminator;
}

// Initials in text order, the marker after every initial.
int compareSections(const store::Any& a, const store::Any& b) {
    std::string left = a.value().textOr(""), right = b.value().textOr("");
    bool leftEmpty = isEmptySection(left), rightEmpty = isEmptySection(right);
    // With one side empty the difference decides: "B" against the marker gives 0 - 1 = -1, so "B"
    // comes first. Two empty sides give 0 and rank equal, even if one is "" and the other the
    // marker.
    if (leftEmpty || rightEmpty)
        return int(leftEmpty) - int(rightEmpty);
    // A byte comparison without locale: "A" sorts before "a", and an accented UTF-8 letter after
    // the ASCII ones.
    return left.compare(right) < 0 ? -1 : left == right ? 0 : 1;
}

} // namespace

HVNetworkingMeCardsViewController::HVNetworkingMeCardsViewController() {
    auto running = event();
    // The module stays null when no event is running or when the module found is of another class;
    // the screen is built all the same.
    networkingModule_ =
        std::dynamic_pointer_cast<HVNetworkingModule>(running ? running->moduleWithName("networking") : nullptr);
    setModule(networkingModule_);
    setAllowSearch(true);
    setDisplayAddCell(true);
    setEntityName("HVNetworkingMeCard");
    analytics.xitiSubsite = 3;
    analytics.xitiPage = "Rencontres";
}

void HVNetworkingMeCardsViewController::viewDidLoad() {
    HVBiColorTableViewController::viewDidLoad();
    auto self = fnd::sharedSelf(this);
    if (auto cell = addCell()) {
        cell->textLabel().setText(fnd::localizedString("visit_enc_scan"));
        cell->textLabel().setNumberOfLines(0);
        // Bound weakly, so that the handler in the screen's own cell does not keep the screen
        // alive.
        cell->onTouch = fnd::bindWeak(this, &HVNetworkingMeCardsViewController::add);
    }
    // The order of the labels must match sort(): position 0 is the name order, position 1 the
    // date. A choice without an index leaves the list as it is.
    options.addSortingOptions({"A-z", fnd::localizedString("global_date")}, {},
                                HVOptionAction::bind(self, [](HVNetworkingMeCardsViewController& screen,
                                                              const HVOptionParameter& chosen) {
                                    if (auto index = chosen.index())
                                        screen.sort(*index);
                                }));
    options.addCustomOption(fnd::localizedString("visit_enc_scan"), imageNamed("add"),
                             HVOptionAction::bind(self, &HVNetworkingMeCardsViewController::add));
    modifyOption_ = options.addCustomOption(fnd::localizedString("global_edition"), nullptr,
                                             HVOptionAction::bind(self, &HVNetworkingMeCardsViewController::modify));
    sort(0);
}

// Descriptors and section key have to change together: the first descriptor must keep the rows of
// one section next to each other. Index 1 does it with the descending date, the other branch with
// the initial.
void HVNetworkingMeCardsViewController::sort(std::size_t index) {
    sortIndex_ = index;
    setFetchedResultsControllerCacheName("");
    if (index == 1) {
        setSortDescriptors({store::SortDescriptor("date", false)});
        setSectionNameKeyPath("dayUS");
        // Day sections need more than an initial here, because sectionIndexTitlesForTableView()
        // later keeps the last two characters of each title.
        setNumberOfCharForSectionIndexTitle(10);
    } else {
        // The initial first keeps each letter's cards together, and the cards without a last name last.
        setSortDescriptors({store::SortDescriptor("receivedSection", true, compareSections),
                            store::SortDescriptor::caseInsensitive("lastName")});
        setSectionNameKeyPath("receivedSection");
        setNumberOfCharForSectionIndexTitle(1);
    }
    reload();
}

void HVNetworkingMeCardsViewController::modify() {
    auto table = tableView();
    if (!table)
        return;
    // The option is set before the table is toggled, since both lines read isEditing(). With
    // editing off, the option becomes selected and the table then starts editing; in the reverse
    // order the two would disagree.
    if (modifyOption_)
        modifyOption_->setSelected(!table->isEditing());
    table->setEditing(!table->isEditing(), true);
}

void HVNetworkingMeCardsViewController::add() {
    auto reader = std::make_shared<HVBarCodeViewController>();
    reader->setModule(module());
    presentModal(reader);
}

void HVNetworkingMeCardsViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell,
                                                      ui::IndexPath path) {
    auto card = std::dynamic_pointer_cast<HVNetworkingMeCard>(objectAtIndexPath(table, path));
    if (!card)
        return;
    cell.textLabel().setText(card->fullName());
    std::string detail;
    // An attribute that is not text is left out together with its comma: "Engineer" and "Museum"
    // give "Engineer, Museum", a company alone gives "Museum".
    bool hasPosition = card->attributeValue("position").isText();
    bool hasCompany = card->attributeValue("company").isText();
    if (hasPosition)
        detail = hasCompany ? card->position() + ", " + card->company() : card->position();
    else if (hasCompany)
        detail = card->company();
    // Written even when empty, so that a reused cell drops the detail of the card it showed
    // before.
    if (auto* label = cell.detailTextLabel())
        label->setText(detail);
}

std::string HVNetworkingMeCardsViewController::titleForHeaderInSection(ui::TableView& table, int section) {
    std::string name = HVBiColorTableViewController::titleForHeaderInSection(table, section);
    if (sortIndex_ != 1)
        return isEmptySection(name) ? std::string("#") : name;
    auto running = event();
    if (!running || name.empty())
        return name;
    // The section name is a day in the dateFormatterDayUS form: it is parsed back into a date and
    // written in the display form. A name that does not parse is shown unchanged.
    auto day = running->dateFormatterDayUS().date(name);
    return day ? running->dateFormatterDay().string(*day) : name;
}

std::vector<std::string> HVNetworkingMeCardsViewController::sectionIndexTitlesForTableView(ui::TableView& table) {
    auto titles = HVBiColorTableViewController::sectionIndexTitlesForTableView(table);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // The search entry is recognised by its exact value, so it must not be shortened or
        // replaced.
        if (titles[i] == ui::TableViewIndexSearch)
            continue;
        // A ten-character title keeps characters 8 and 9, its last two. Titles of one or two
        // characters stay whole; for a single character, size() - 2 would wrap round and substr
        // would throw.
        if (sortIndex_ == 1)
            titles[i] = titles[i].size() > 2 ? titles[i].substr(titles[i].size() - 2) : titles[i];
        else if (isEmptySection(titles[i]))
            titles[i] = "#";
    }
    return titles;
}

void HVNetworkingMeCardsViewController::searchOp() {
    // The text is passed as an argument for both fields, not pasted into the format, so quotes in
    // it remain plain characters. [cd] ignores case and accents: "helene" finds "Hélène".
    setSearchPredicate(store::Predicate::format("firstName CONTAINS[cd] %@ OR lastName CONTAINS[cd] %@",
                                                fnd::Value(searchText()), fnd::Value(searchText())));
    reload();
}

void HVNetworkingMeCardsViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    auto card = std::dynamic_pointer_cast<HVNetworkingMeCard>(objectAtIndexPath(table, path));
    // Done before the card is tested, so the row does not stay highlighted when nothing opens.
    table.deselectRowAtIndexPath(path, true);
    if (!card)
        return;
    // Card attribute on the left, person key on the right; the names differ in places, as
    // "position" fills the function key. A further card field needs its own row here to reach the
    // contact.
    const std::pair<const char*, const char*> keys[] = {
        {"firstName", HVPersonKeyFirstName}, {"lastName", HVPersonKeyLastName},  {"company", HVPersonKeyCompany},
        {"position", HVPersonKeyFunction},   {"address", HVPersonKeyAddress},    {"phoneNumber", HVPersonKeyPhone1},
        {"email", HVPersonKeyEmail1},        {"website", HVPersonKeyWebsite},    {"note", HVPersonKeyNote},
    };
    std::map<std::string, std::string> values;
    for (const auto& [attribute, key] : keys)
        if (fnd::Value value = card->attributeValue(attribute); value.isText())
            values[key] = value.asText();
    auto person = std::make_shared<HVUnknownPersonViewController>();
    person->setAllowsAddingToAddressBook(true);
    person->setAllowsActions(true);
    person->setUnknownPersonViewDelegate(fnd::sharedSelf(this));
    person->setDisplayedPerson(personReferenceWithDictionary(values));
    pushScreen(person, this);
}
