/*
 * Shows a sign-in form built from the login items of the "myagenda" module and swaps the module's
 * stored agenda for the one the server returns. viewDidLoad builds one text cell per item plus the
 * sign-in row; edits re-evaluate that row, and tapping it runs login. The answer comes back
 * through a small delegate object into connectionDidFinishLoading or connectionDidFail, and both
 * go through requestEnded before anything else. connection_ doubles as the busy flag, so it has to
 * be set and cleared before the row's state is refreshed. The outcome goes to the delegate, which
 * decides what happens to the screen.
 */
#include "Modules/Visit/HVMyAgendaLoginViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/HVError.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMyAgendaEventsGroup.h"
#include "Base/Model/HVMyAgendaLoginItem.h"
#include "Base/Model/HVMyAgendaModule.h"
#include "Base/Network/HVConnection.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVSectionHeaderView.h"
#include "Base/UI/HVTableViewFormCells.h"
#include "Base/UI/SmallControls.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableViewCell.h"

#include <algorithm>

// Hands the connection's answer to the form while it lives: a running request does not keep a closed form.
class HVMyAgendaLoginViewController::Answer : public HVConnectionDelegate {
public:
    explicit Answer(std::weak_ptr<ui::ViewController> form) : form_(std::move(form)) {}
    void connectionDidFinishLoading(HVConnection& connection) override {
        // The locked pointer also keeps the form alive until the handler returns, even if the
        // handler's delegate lets go of the form.
        if (auto form = std::dynamic_pointer_cast<HVMyAgendaLoginViewController>(form_.lock()))
            form->connectionDidFinishLoading(connection);
    }
    void connectionDidFailWithError(HVConnection&, const net::Error&) override {
        if (auto form = std::dynamic_pointer_cast<HVMyAgendaLoginViewController>(form_.lock()))
            form->connectionDidFail();
    }

private:
    std::weak_ptr<ui::ViewController> form_;
};

HVMyAgendaLoginViewController::HVMyAgendaLoginViewController() {
    // Without a running event, or without that module, myAgendaModule_ stays null. The rest of the
    // class allows for this: no fields, no help text, an empty driver, and answers that store
    // nothing.
    if (auto running = event())
        myAgendaModule_ = std::dynamic_pointer_cast<HVMyAgendaModule>(running->moduleWithName("myagenda"));
    setModule(myAgendaModule_);
}

HVMyAgendaLoginViewController::~HVMyAgendaLoginViewController() {
    // Drops a row refresh still queued by updateLoginCellStateLater, which is registered under
    // this pointer.
    fnd::RunLoop::main().cancelPreviousPerformRequests(this);
    if (connection_)
        connection_->cancel();
}

ui::KeyboardType HVMyAgendaLoginViewController::keyboardTypeForItemType(const std::string& type) {
    if (type == "ALNUM")
        return ui::KeyboardType::ASCIICapable;
    if (type == "NUM")
        return ui::KeyboardType::NumberPad;
    if (type == "EMAIL")
        return ui::KeyboardType::EmailAddress;
    // Types other than the three above, the empty one included, get the default keyboard.
    return ui::KeyboardType::Default;
}

void HVMyAgendaLoginViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto main = mainView();
    auto content = main ? main->contentView() : nullptr;
    // Leaving here means loginCell_ is never made, which is why later methods test it for null.
    if (!content)
        return;
    auto self = fnd::sharedSelf(this);
    auto table = std::make_shared<ui::TableView>(content->bounds(), ui::TableViewStyle::Grouped);
    table->setRowHeight(44);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setBackgroundColor(gfx::Color::clear());
    table->setBackgroundView(nullptr);
    // These pointers share the screen's own reference count but point at its data source and
    // delegate bases, so no second owner is created.
    table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, static_cast<ui::TableViewDataSource*>(this)));
    table->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, static_cast<ui::TableViewDelegate*>(this)));
    content->addSubview(table);
    tableView_ = table;
    // The insets as they were before any layout; each layout pass starts again from this value
    // instead of from its own last result.
    tableViewInsets_ = table->contentInset();

    items_ = myAgendaModule_ ? myAgendaModule_->loginItems() : std::vector<std::shared_ptr<HVMyAgendaLoginItem>>{};
    // Stable, so items with the same order value keep the order the module gave them.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const auto& a, const auto& b) { return a->orderValue() < b->orderValue(); });
    const std::weak_ptr<ui::TextFieldDelegate> fieldDelegate =
        std::shared_ptr<ui::TextFieldDelegate>(self, static_cast<ui::TextFieldDelegate*>(this));
    // cells_ and items_ must stay parallel, since login pairs them by index. Cells are appended
    // without clearing the list first, so this relies on the view loading once.
    for (const auto& item : items_) {
        auto cell = std::make_shared<HVTableViewTextFieldCell>();
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        auto field = cell->textField();
        field->traits.autocapitalizationType = ui::AutocapitalizationType::None;
        field->traits.autocorrection = false;
        field->traits.keyboardType = keyboardTypeForItemType(item->type());
        field->setDelegate(fieldDelegate);
        field->setPlaceholder(item->name());
        field->setSecureTextEntry(item->secureValue());
        cells_.push_back(cell);
    }
    loginCell_ = std::make_shared<ui::TableViewCell>();
    loginCell_->textLabel().setText(fnd::localizedString("global_sign_in"));
    loginCell_->textLabel().setTextAlignment(gfx::TextAlignment::Center);
    loginCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);

    // The table stays in editing mode, where row taps depend on this flag; the sign-in row needs
    // them.
    table->allowsSelectionDuringEditing = true;
    table->setEditing(true);
    table->reloadData();
    updateLoginCellState();
}

void HVMyAgendaLoginViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    if (auto table = tableView())
        updateInsetsWithScrollView(*this, *table, tableViewInsets_);
}

void HVMyAgendaLoginViewController::goBack() {
    // The delegate closes the form (and its own screen); it may release this screen meanwhile.
    auto self = shared_from_this();
    if (auto listener = delegate.lock())
        listener->loginViewControllerDidNotLog(*this);
}

// MARK: Table

int HVMyAgendaLoginViewController::numberOfRowsInSection(ui::TableView&, int section) {
    // Section 0 holds the fields, section 1 the single sign-in row.
    return section == 0 ? static_cast<int>(cells_.size()) : 1;
}

std::shared_ptr<ui::TableViewCell> HVMyAgendaLoginViewController::cellForRowAtIndexPath(ui::TableView&,
                                                                                          ui::IndexPath path) {
    if (path.section == 0 && path.row >= 0 && path.row < static_cast<int>(cells_.size()))
        return cells_[static_cast<std::size_t>(path.row)];
    // Any path outside the field rows gets the sign-in cell, so a stray index never reads past
    // cells_.
    return loginCell_;
}

ui::TableViewCellEditingStyle HVMyAgendaLoginViewController::editingStyleForRowAtIndexPath(ui::TableView&,
                                                                                            ui::IndexPath) {
    return ui::TableViewCellEditingStyle::None;
}

std::string HVMyAgendaLoginViewController::helpText() const {
    return myAgendaModule_ ? myAgendaModule_->help() : std::string();
}

std::optional<double> HVMyAgendaLoginViewController::heightForHeaderInSection(ui::TableView& table, int section) {
    if (section != 0 || helpText().empty())
        return 0.0;
    // Builds a header just to measure it, so the height follows the same text and margins as the
    // header that is shown.
    auto header = std::dynamic_pointer_cast<HVSectionHeaderView>(viewForHeaderInSection(table, section));
    return header ? header->sizeThatFitsTableView(table).height : 0.0;
}

ui::ViewPtr HVMyAgendaLoginViewController::viewForHeaderInSection(ui::TableView&, int section) {
    const std::string help = helpText();
    if (section != 0 || help.empty())
        return nullptr;
    auto header = std::make_shared<HVSectionHeaderView>();
    header->setTextMargins({8, 4});
    header->setText(help);
    header->setBgGradient(false);
    if (auto d = design(); d && !d->contentTxtColor().empty())
        header->setTextColor(colorEnd(d->contentTxtColor()));
    return header;
}

std::string HVMyAgendaLoginViewController::titleForHeaderInSection(ui::TableView&, int section) {
    return section == 0 ? helpText() : std::string();
}

void HVMyAgendaLoginViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.section == 1 && path.row == 0) {
        // Editing ends first, so the keyboard is put away before login reads the fields.
        ui::endEditing(table);
        login();
    }
}

// MARK: Text fields

bool HVMyAgendaLoginViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return false;
}

bool HVMyAgendaLoginViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    // Held weakly: the field belongs to its cell, and this is only a note of where the focus is.
    firstResponder_ = std::static_pointer_cast<ui::TextField>(field.shared_from_this());
    return true;
}

bool HVMyAgendaLoginViewController::textFieldShouldEndEditing(ui::TextField& field) {
    // When focus jumps from one field to another, the new field may already have been noted before
    // the old one ends. The comparison keeps that newer note from being wiped.
    if (firstResponder_.lock().get() == &field)
        firstResponder_.reset();
    return true;
}

bool HVMyAgendaLoginViewController::shouldChangeCharactersInRange(ui::TextField&, ui::TextRange,
                                                                  const std::string&) {
    // The edit is always accepted; only the sign-in row has to catch up with it.
    updateLoginCellStateLater();
    return true;
}

bool HVMyAgendaLoginViewController::textFieldShouldClear(ui::TextField&) {
    updateLoginCellStateLater();
    return true;
}

void HVMyAgendaLoginViewController::updateLoginCellStateLater() {
    // The change is not in the field yet: the state is read on the next turn of the run loop.
    fnd::RunLoop::main().performAfterDelay(
        0, this, fnd::bindWeak(this, &HVMyAgendaLoginViewController::updateLoginCellState));
}

// MARK: Signing in

void HVMyAgendaLoginViewController::updateLoginCellState() {
    if (!loginCell_)
        return;
    // While a request runs the row stays off whatever the fields hold, so typing cannot switch it
    // back on.
    if (isSending()) {
        loginCell_->setUserInteractionEnabled(false);
        loginCell_->textLabel().setEnabled(false);
        return;
    }
    // One empty field is enough to disable the row: with three fields and two filled it stays off.
    // A form with no fields counts as filled, because all_of is true for an empty list.
    const bool filled = std::all_of(cells_.begin(), cells_.end(), [](const auto& cell) {
        auto field = cell->textField();
        return field && !field->text().empty();
    });
    loginCell_->setUserInteractionEnabled(filled);
    loginCell_->textLabel().setEnabled(filled);
}

void HVMyAgendaLoginViewController::login() {
    // Stops a second request while one is running. Filled fields are not checked here; that rests
    // on the row being disabled.
    if (isSending() || !loginCell_)
        return;
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    loginCell_->setAccessoryView(spinner);
    spinner->startAnimating();

    HVRequest request = HVRequest::postRequest("auth/login", HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 3);
    request["driver"] = fnd::Value(myAgendaModule_ ? myAgendaModule_->driver() : std::string());
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        auto field = cells_[i]->textField();
        // The item at the same index names the parameter, so field 0 is sent under the id of item
        // 0.
        request[items_[i]->fieldId()] = fnd::Value(field ? field->text() : std::string());
    }
    // The connection gets only a weak link to the form. It is stored before the refresh below,
    // which then sees isSending as true and turns the row off.
    connection_ = HVConnection::connectionWithRequest(std::move(request), std::make_shared<Answer>(weak_from_this()));
    updateLoginCellState();
}

void HVMyAgendaLoginViewController::requestEnded() {
    // Must come before the refresh: with connection_ still set, the row would stay disabled and no
    // retry would be possible.
    connection_.reset();
    if (loginCell_)
        loginCell_->setAccessoryView(nullptr);
    updateLoginCellState();
}

std::vector<std::string> HVMyAgendaLoginViewController::secureFieldIds() const {
    std::vector<std::string> ids;
    for (const auto& item : items_)
        if (item->secureValue())
            ids.push_back(item->fieldId());
    return ids;
}

void HVMyAgendaLoginViewController::connectionDidFail() {
    requestEnded();
    connectionError(std::nullopt);
}

void HVMyAgendaLoginViewController::connectionDidFinishLoading(HVConnection& connection) {
    // requestEnded drops the form's reference to the connection, while its data and request are
    // still read below. This copy keeps it alive until the method returns.
    auto keep = connection_;
    requestEnded();
    auto text = HVDataJSON(connection.data());
    std::string parseError;
    // Data that gives no text leaves a null value, which matches neither shape below and ends in
    // the general alert.
    const fnd::Value json = text ? fnd::parseJSON(*text, &parseError) : fnd::Value();
    // An "error" text wins even if a "result" is there too, and is shown to the visitor as it
    // came.
    if (json.isDictionary() && json["error"].isText()) {
        connectionError(std::string(json["error"].asText()));
        return;
    }
    if (json.isDictionary() && json["result"].isArray()) {
        replaceGroups(json["result"], connection);
        return;
    }
    // Neither shape fits: the raw text is reported along with the ids of the secure fields, and
    // the visitor sees the standard message.
    connection.request().sendError(text.value_or(std::string()), secureFieldIds());
    connectionError(std::nullopt);
}

void HVMyAgendaLoginViewController::removeStoredGroups() {
    if (!myAgendaModule_)
        return;
    // A copy of the list, so it can still be walked after the module's own list has been emptied.
    auto groups = myAgendaModule_->eventsGroups();
    myAgendaModule_->removeEventsGroups(groups);
    for (const auto& group : groups)
        myAgendaModule_->context()->deleteObject(group);
}

void HVMyAgendaLoginViewController::replaceGroups(const fnd::Value& result, HVConnection& connection) {
    if (!myAgendaModule_)
        return;
    // An empty list is a valid answer: the stored agenda is cleared, and the delegate hears "did
    // not log" once the alert completes.
    if (result.asArray().empty()) {
        removeStoredGroups();
        auto alert = std::make_shared<HVAlertView>("", fnd::localizedString("empty_gen_summary"),
                                                   fnd::localizedString("global_ok"), std::vector<std::string>{});
        // Bound weakly, since the alert may outlast the form.
        alert->setCompletion(fnd::bindWeak(this, [](HVMyAgendaLoginViewController& form, bool, long) {
            if (auto listener = form.delegate.lock())
                listener->loginViewControllerDidNotLog(form);
        }));
        alert->show();
        return;
    }
    // The new groups are read aside: the stored agenda goes only once every one of them has read.
    store::Context& context = *myAgendaModule_->context();
    std::vector<std::shared_ptr<HVMyAgendaEventsGroup>> groups;
    for (const fnd::Value& element : result.asArray()) {
        if (!element.isDictionary())
            continue;
        auto group = HVMyAgendaEventsGroup::insertInManagedObjectContext(context);
        // Added before it is parsed, so a group that fails is cleaned up with the others. If the
        // second of three fails, the two made so far are deleted and the stored agenda stays as it
        // was.
        groups.push_back(group);
        std::optional<HVError> error;
        if (!group->parseJSON(element, 3, &error)) {
            for (const auto& made : groups)
                context.deleteObject(made);
            connection.request().sendError(error ? error->localizedDescription() : std::string("unreadable group"),
                                           secureFieldIds());
            connectionError(std::nullopt);
            return;
        }
    }
    removeStoredGroups();
    myAgendaModule_->addEventsGroups(groups);
    // Told last, when the module already holds the new groups; nothing of the form is touched
    // afterwards.
    if (auto listener = delegate.lock())
        listener->loginViewControllerDidLog(*this);
}

void HVMyAgendaLoginViewController::connectionError(const std::optional<std::string>& text) {
    auto alert = std::make_shared<HVAlertView>("", text ? *text : fnd::localizedString("social_auth_error"),
                                               fnd::localizedString("global_ok"), std::vector<std::string>{});
    alert->show();
}
