// The base of every detail card: one stored item shown as a grouped table of typed sections and rows under
// a header, its entries in the options panel (note, share, the visit-plan toggle, which is also a row at the
// top of the card), picture rows laid out as a grid of thumbnails that opens the picture pager, the shared
// tap rule of detail rows, and the sections of the items the item links to.
#pragma once

#include "Base/UI/HVAuthenticationGate.h"
#include "Base/UI/HVSocialSharing.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Store/Object.h"
#include "Platform/UI/IndexPath.h"
#include "Platform/UI/MailComposeViewController.h"
#include "Platform/UI/TableView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVHeaderView;
class HVOption;
class HVTableViewRow;
class HVTableViewSection;
class HVVisit;
class HVVisitModule;
namespace store {
class Context;
class Coordinator;
} // namespace store
namespace ui {
class Button;
class Control;
} // namespace ui

class HVCardViewController : public HVViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public ui::MailComposeViewControllerDelegate,
                             public HVSelectionViewControllerDelegate,
                             public HVTextEditViewControllerDelegate,
                             public HVAuthenticationViewControllerDelegate {
public:
    // Takes the event's visit module and its visit; the sections start empty.
    HVCardViewController();
    ~HVCardViewController() override;

    // The cell reuse identifier: every card class has its own cells.
    virtual std::string cardClassName() const { return "HVCardViewController"; }

    // The item and its key in its visit and note records ("exhibitor", "product", ...): set the key first.
    const std::shared_ptr<store::Object>& item() const { return item_; }
    // Observes the new item's "visit"; the same item again does nothing.
    virtual void setItem(std::shared_ptr<store::Object> item);
    const std::string& itemKey() const { return itemKey_; }
    void setItemKey(std::string key) { itemKey_ = std::move(key); }

    // Set before the view loads.
    bool noteDisabled() const { return noteDisabled_; }
    void setNoteDisabled(bool disabled) { noteDisabled_ = disabled; }
    bool sharingDisabled() const { return sharingDisabled_; }
    void setSharingDisabled(bool disabled) { sharingDisabled_ = disabled; }

    const std::shared_ptr<HVVisitModule>& visitModule() const { return visitModule_; }
    const std::shared_ptr<HVVisit>& visit() const { return visit_; }

    // The table's sections in display order; subclasses append theirs after the base's viewDidLoad.
    std::vector<std::shared_ptr<HVTableViewSection>>& sections() { return sections_; }
    const std::vector<std::shared_ptr<HVTableViewSection>>& sections() const { return sections_; }
    // The first section (the visit row, and rows subclasses put above everything); none in kiosk mode.
    const std::shared_ptr<HVTableViewSection>& topSection() const { return topSection_; }
    const std::shared_ptr<HVOption>& visitOption() const { return visitOption_; }
    const std::optional<ui::IndexPath>& visitIndexPath() const { return visitIndexPath_; }

    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    // A subclass that sets a table before the base's viewDidLoad keeps it.
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    std::shared_ptr<HVHeaderView> headerView() const { return headerView_.lock(); }
    void setHeaderView(const std::shared_ptr<HVHeaderView>& header) { headerView_ = header; }
    const gfx::Font& font() const { return font_; }
    const gfx::ImagePtr& placeholder() const { return placeholder_; }
    const ui::EdgeInsets& tableViewInsets() const { return tableViewInsets_; }
    // The store-less context of the pictures last handed to the pager.
    const std::shared_ptr<store::Context>& managedObjectContextTmp() const { return managedObjectContextTmp_; }
    const std::shared_ptr<HVSocialNetworkId>& socialNetworkId() const { return socialNetworkId_; }
    bool addedFromTableView() const { return addedFromTableView_; }
    bool authenticatedForNote() const { return authenticatedForNote_; }

    void viewDidLoad() override;
    // The first time, the table loads the sections the subclass added after the base's viewDidLoad.
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Fills a cell from its row: selection style and disclosure, image, title, indentation.
    virtual void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path);
    // The row-click statistic of a row type (a lead's phone, mail, web, ...), for an item with a name.
    void sendXitiClickWithRowType(std::int32_t rowType);
    // The item's "visit" changed: the visit entry and row follow a setting. Subclasses that watch more keys
    // pass every call on.
    virtual void itemDidChangeValue(const std::string& key, store::KeyChange change);

    // Actions (HVCardActions.cpp).
    void visitClicked();
    void visitClickedFromTableView();
    void addToVisit();
    void addToVisitFromTableView();
    void updateVisitButton();
    void noteClicked();
    void goToNote();
    void share();
    // The text proposed for sharing: "#" and the application's name unless a card has its own.
    virtual std::string messageToShare() const;
    void sendEmailTo(const std::string& recipient, const std::string& subject, const std::string& message);
    void sendXitiClickWithVisit(bool added);
    // Opens the pager on the pictures of the tapped thumbnail's row, at that thumbnail.
    void pictureSelected(ui::Control& sender, ui::IndexPath path);

    // Linked items (HVCardLinkedSections.cpp): one section per kind, then one per entity module.
    void loadLinkedModuleItems();
    void loadConferences();
    void loadExhibitors();
    void loadProducts();
    void loadSpeakers();
    void loadEntities();

    // The full-size address of a thumbnail: the 4 characters before the extension's "." removed; unchanged
    // when the file name has no extension or nothing would be left of its name.
    static std::string fullSizeURLWithThumbnailURL(const std::string& thumbnail);
    // The height of a pictures row of that many pictures in a table of that width and cell margin.
    static double picturesRowHeight(std::size_t count, double tableWidth, double margin);

    // Table.
    int numberOfSectionsInTableView(ui::TableView& table) override;
    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::string titleForHeaderInSection(ui::TableView& table, int section) override;
    void willDisplayHeaderView(ui::TableView& table, ui::View& view, int section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

    // Delegates.
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                  ui::MailComposeResult result) override;
    void selectionViewControllerDidSelectItem(HVSelectionViewController& screen,
                                              const std::shared_ptr<HVSelectableItem>& item) override;
    void didValidateText(ui::ViewController& editor, const std::string& text) override;
    void textEditViewControllerCanceled(ui::ViewController& editor) override;
    void didAuthenticate(ui::ViewController* form, const std::shared_ptr<HVAccount>& account) override;

    // On a pad, the header of installHeader fits its title to the main view's new width.
    void mainViewFrameDidChange();

protected:
    // Makes the card's header (icon, title, subtitle) at the main view's width as the table's header view,
    // unless the card has one, and re-fits it on a pad whenever the main view's frame changes. Call it from
    // viewDidLoad after the base's.
    void installHeader(std::string iconURL, std::optional<std::string> title, std::optional<std::string> subtitle);
    // The row at a path, or none.
    std::shared_ptr<HVTableViewRow> rowAtIndexPath(ui::IndexPath path) const;
    // Kiosk mode: the event's "borne" flag.
    bool isKiosk() const;
    // The item again from its object identifier in the event's main context: none once it was deleted.
    std::shared_ptr<store::Object> currentItem() const;
    // Whether the item's entity has this attribute or relationship.
    bool itemAnswers(std::string_view key) const;

private:
    std::shared_ptr<ui::TableViewCell> makePicturesCell(ui::TableView& table, ui::IndexPath path,
                                                        const std::string& identifier);
    void toggleVisit(bool fromTableView);
    void appendLinkedSection(const char* listKey, const char* entityName, std::uint64_t sectionType,
                             const char* moduleName, const char* imageKey, bool byStartDate);

    std::shared_ptr<store::Object> item_;
    store::Observation itemObservation_;
    std::string itemKey_;
    bool noteDisabled_ = false;
    bool sharingDisabled_ = false;
    std::shared_ptr<HVVisitModule> visitModule_;
    std::shared_ptr<HVVisit> visit_;
    std::vector<std::shared_ptr<HVTableViewSection>> sections_;
    std::shared_ptr<HVTableViewSection> topSection_;
    std::shared_ptr<HVOption> visitOption_;
    std::optional<ui::IndexPath> visitIndexPath_;
    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<HVHeaderView> headerView_;
    gfx::Font font_;
    gfx::ImagePtr placeholder_;
    ui::EdgeInsets tableViewInsets_;
    std::shared_ptr<store::Context> managedObjectContextTmp_;
    std::shared_ptr<HVSocialNetworkId> socialNetworkId_;
    bool addedFromTableView_ = false;
    bool authenticatedForNote_ = false;
    bool tableLoaded_ = false;
    std::string headerIconURL_;
    std::optional<std::string> headerTitle_, headerSubtitle_;
    std::size_t frameObserver_ = 0;
};
