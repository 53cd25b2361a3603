/*
 * Shows one contact as a grouped table and runs what a tapped row stands for. The record is
 * flattened by buildRows() into sections_, and the table callbacks take their rows from there, so
 * a change of allowsAdding_ shows only after the rows are built again. By contrast, allowsActions_
 * is read when a cell is made and when a row is tapped. The delegate is held weakly; it can veto
 * the opening of a value and hears the outcome of adding.
 */
#include "Modules/Networking/HVUnknownPersonViewController.h"

#include "Base/UI/HVDetailRowSelection.h"
#include "Base/UI/StringExtensions.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableViewCell.h"

HVUnknownPersonViewController::HVUnknownPersonViewController() : ui::TableScreen(ui::TableViewStyle::Grouped) {}

void HVUnknownPersonViewController::setDisplayedPerson(device::PersonRecord person) {
    person_ = std::move(person);
    // The rows come before the reload, which asks for its counts and cells from sections_.
    buildRows();
    if (auto table = tableView())
        table->reloadData();
}

void HVUnknownPersonViewController::viewDidLoad() {
    ui::TableScreen::viewDidLoad();
    setTitle(ui::localizedText("Contacts.Info", "Info"));
    buildRows();
}

void HVUnknownPersonViewController::buildRows() {
    sections_.clear();
    std::vector<Row> header{{"", person_.displayName(), "", {}}};
    std::string role = person_.jobTitle;
    // An organisation that already serves as the display name is not repeated. Job "Curator" at
    // "Museum" gives "Curator, Museum"; without a job it is just "Museum".
    if (!person_.organization.empty() && person_.organization != person_.displayName())
        role += (role.empty() ? "" : ", ") + person_.organization;
    if (!role.empty())
        header.push_back({"", role, "", {}});
    sections_.push_back(std::move(header));

    std::vector<Row> values;
    // A fax number is listed without a URL, so a tap on it does nothing; a number that gives no
    // URL ends up the same way.
    for (const auto& [label, phone] : person_.phones)
        values.push_back({label, phone, label == device::PersonLabel::WorkFax ? "" : phoneNumberURL(phone).value_or(""), {}});
    for (const auto& [label, email] : person_.emails)
        values.push_back({label, email, emailURL(email, canSendMail()).value_or(""), {}});
    for (const auto& [label, url] : person_.urls)
        values.push_back({label, url, websiteURL(url).value_or(""), {}});
    // The separator goes in only once there is text, so a missing street leaves no blank first
    // line.
    if (const auto& address = person_.address) {
        std::string text = address->street;
        for (const auto* part : {&address->zip, &address->city, &address->country})
            if (!part->empty())
                text += (text.empty() ? "" : "\n") + *part;
        values.push_back({address->label, text, "", {}});
    }
    if (!person_.note.empty())
        values.push_back({"note", person_.note, "", {}});
    // An empty section is left out, so the add row sits in section 1 or 2 depending on the
    // contact.
    if (!values.empty())
        sections_.push_back(std::move(values));

    // The row lives inside the screen, so its action binds the screen weakly; a strong reference
    // would keep the screen alive through itself.
    if (allowsAdding_) {
        sections_.push_back({{"", ui::localizedText("Contacts.Add", "Add to Contacts"), "",
                              fnd::bindWeak(this, &HVUnknownPersonViewController::addToAddressBook)}});
    }
}

void HVUnknownPersonViewController::addToAddressBook() {
    auto path = device::AddressBook::addRecord(person_);
    if (path)
        addedPath_ = *path;
    // The delegate hears of a failure too, as a null person; addedPath_ then keeps its earlier
    // value.
    if (auto delegate = delegate_.lock())
        delegate->didResolveToPerson(*this, path ? &person_ : nullptr);
}

int HVUnknownPersonViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int>(sections_.size());
}

int HVUnknownPersonViewController::numberOfRowsInSection(ui::TableView&, int section) {
    return section >= 0 && section < static_cast<int>(sections_.size())
               ? static_cast<int>(sections_[static_cast<std::size_t>(section)].size())
               : 0;
}

std::shared_ptr<ui::TableViewCell> HVUnknownPersonViewController::cellForRowAtIndexPath(ui::TableView&,
                                                                                       ui::IndexPath path) {
    const Row& row = sections_[static_cast<std::size_t>(path.section)][static_cast<std::size_t>(path.row)];
    auto cell = std::make_shared<ui::TableViewCell>(
        row.label.empty() ? ui::TableViewCellStyle::Default : ui::TableViewCellStyle::Value2, "UnknownPerson");
    if (row.label.empty()) {
        cell->textLabel().setText(row.value);
        cell->textLabel().setNumberOfLines(0);
        if (row.action)
            cell->textLabel().setTextAlignment(gfx::TextAlignment::Center);
    } else {
        cell->textLabel().setText(row.label);
        if (auto* detail = cell->detailTextLabel()) {
            detail->setText(row.value);
            detail->setNumberOfLines(0);
        }
    }
    // This mirrors the test in didSelectRowAtIndexPath: only rows whose tap does something are
    // highlighted.
    if (!row.action && (row.url.empty() || !allowsActions_))
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

void HVUnknownPersonViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.section < 0 || path.section >= static_cast<int>(sections_.size()))
        return;
    const auto& rows = sections_[static_cast<std::size_t>(path.section)];
    if (path.row < 0 || path.row >= static_cast<int>(rows.size()))
        return;
    const Row& row = rows[static_cast<std::size_t>(path.row)];
    // An action runs before allowsActions_ is looked at, so adding still works when the default
    // actions are off.
    if (row.action) {
        row.action();
        return;
    }
    if (row.url.empty() || !allowsActions_)
        return;
    auto delegate = delegate_.lock();
    // Without a delegate the URL opens.
    if (delegate && !delegate->shouldPerformDefaultActionForPerson(*this, person_))
        return;
    ui::Application::shared().openURL(row.url);
}
