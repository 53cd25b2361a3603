// The sign-in form of the outside agenda provider: one field per field the "myagenda" module describes, in
// their order, and a sign-in row enabled once every field is filled. Signing in posts the fields with the
// provider's driver to "auth/login"; a usable answer replaces the module's agenda groups.
#pragma once

#include "Base/UI/HVViewController.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TextField.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVConnection;
class HVMyAgendaLoginItem;
class HVMyAgendaLoginViewController;
class HVMyAgendaModule;
class HVTableViewTextFieldCell;
namespace ui {
class TableViewCell;
}

class HVMyAgendaLoginViewControllerDelegate {
public:
    virtual ~HVMyAgendaLoginViewControllerDelegate() = default;
    // The module's groups were replaced by those of the answer.
    virtual void loginViewControllerDidLog(HVMyAgendaLoginViewController&) {}
    // The visitor left the form, or the answer held no group.
    virtual void loginViewControllerDidNotLog(HVMyAgendaLoginViewController&) {}
};

class HVMyAgendaLoginViewController : public HVViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public ui::TextFieldDelegate {
public:
    HVMyAgendaLoginViewController();
    ~HVMyAgendaLoginViewController() override;

    std::weak_ptr<HVMyAgendaLoginViewControllerDelegate> delegate;

    const std::shared_ptr<HVMyAgendaModule>& myAgendaModule() const { return myAgendaModule_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    // One field cell per login item, by the items' order.
    const std::vector<std::shared_ptr<HVTableViewTextFieldCell>>& cells() const { return cells_; }
    const std::shared_ptr<ui::TableViewCell>& loginCell() const { return loginCell_; }
    // A sign-in request is under way.
    bool isSending() const { return connection_ != nullptr; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // Leaving the form: the delegate hears that the visitor did not sign in; the form never closes itself.
    void goBack() override;

    // The sign-in row takes touches, and reads enabled, only when no request is under way and every field
    // holds text.
    void updateLoginCellState();
    void login();
    // The alert of a failed sign-in: the text, or "social_auth_error" without one.
    void connectionError(const std::optional<std::string>& text);

    // Table.
    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    bool canEditRowAtIndexPath(ui::TableView&, ui::IndexPath path) override { return path.section == 0; }
    ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    bool shouldIndentWhileEditingRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return false; }
    std::optional<double> heightForHeaderInSection(ui::TableView& table, int section) override;
    ui::ViewPtr viewForHeaderInSection(ui::TableView& table, int section) override;
    std::string titleForHeaderInSection(ui::TableView& table, int section) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

    // Text fields.
    bool textFieldShouldReturn(ui::TextField& field) override;
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldEndEditing(ui::TextField& field) override;
    bool shouldChangeCharactersInRange(ui::TextField& field, ui::TextRange range,
                                       const std::string& replacement) override;
    bool textFieldShouldClear(ui::TextField& field) override;

    // The keyboard a login item's type asks for.
    static ui::KeyboardType keyboardTypeForItemType(const std::string& type);

private:
    class Answer;
    void connectionDidFinishLoading(HVConnection& connection);
    void connectionDidFail();
    void requestEnded();
    // The answer's groups, made anew; they replace the stored ones only when every one of them reads.
    void replaceGroups(const fnd::Value& result, HVConnection& connection);
    void removeStoredGroups();
    // The request fields whose values are never reported: those of the secure items.
    std::vector<std::string> secureFieldIds() const;
    void updateLoginCellStateLater();
    std::string helpText() const;

    std::shared_ptr<HVMyAgendaModule> myAgendaModule_;
    std::weak_ptr<ui::TableView> tableView_;
    ui::EdgeInsets tableViewInsets_;
    std::vector<std::shared_ptr<HVTableViewTextFieldCell>> cells_;
    std::vector<std::shared_ptr<HVMyAgendaLoginItem>> items_;
    std::weak_ptr<ui::TextField> firstResponder_;
    std::shared_ptr<ui::TableViewCell> loginCell_;
    std::shared_ptr<HVConnection> connection_;
};
