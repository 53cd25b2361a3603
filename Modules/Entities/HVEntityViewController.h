// The detail screen of one generic entity: a header with the entity's icon, background, name and dates or
// description; the module's action buttons under it, pinned under the bars once the header has scrolled
// away; the composed sections as a grouped table with a cell per row type (plain, HTML, web page, picture
// gallery, tags). It handles taps on rows, tags and thumbnails, the mail of e-mail rows and the links of its
// own HTML cells.
#pragma once

#include "Base/UI/JqTagList.h"
#include "Modules/Entities/HVEntityBaseViewController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Font.h"
#include "Platform/UI/EdgeInsets.h"
#include "Platform/UI/IndexPath.h"
#include "Platform/UI/MailComposeViewController.h"
#include "Platform/UI/TableView.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVEntityTableViewRow;
class HVHeaderView;
namespace store {
class Context;
}
namespace ui {
class Control;
}

class HVEntityViewController : public HVEntityBaseViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::MailComposeViewControllerDelegate,
                               public JqTagListDelegate {
public:
    static constexpr double galleryRowHeight = 114;
    static constexpr double containerExtraHeight = 17;

    // Use make().
    explicit HVEntityViewController(std::shared_ptr<HVEntity> entity);
    ~HVEntityViewController() override;

    // The screen's class name: the reuse identifiers of its cells start with it.
    virtual std::string entityClassName() const { return "HVEntityViewController"; }

    // The entity's dates that exist, in the event's medium day format joined by " - "; without dates its
    // description.
    static std::string subtitleForEntity(const HVEntity& entity);

    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<HVHeaderView> headerView() const { return headerView_.lock(); }
    std::shared_ptr<ui::View> headerContainerView() const { return headerContainerView_.lock(); }
    const std::shared_ptr<ui::View>& actionsView() const { return actionsView_; }
    double headerHeight() const { return headerHeight_; }
    double actionsMaxY() const { return actionsMaxY_; }
    const ui::EdgeInsets& tableViewInsets() const { return tableViewInsets_; }
    const gfx::Font& font() const { return font_; }
    const std::shared_ptr<store::Context>& temporaryManagedObjectContext() const { return temporaryContext_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void didRotateFromInterfaceOrientation(ui::Orientation from) override;

    // Header and pinned actions.
    void updateHeaderHeight();
    void layoutHeader();
    void updateInsets();
    void attachActionsView();
    void detachActionsView();
    void attachOrDetachActionsView();
    bool isActionsViewAttached() const;
    double actionsViewHeight() const;

    // Table.
    int numberOfSectionsInTableView(ui::TableView& table) override;
    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::string titleForHeaderInSection(ui::TableView& table, int section) override;
    void willDisplayHeaderView(ui::TableView& table, ui::View& view, int section) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // Hooks: each fills a cell for the path; subclasses call the base first.
    virtual void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path);
    virtual std::shared_ptr<ui::TableViewCell> preparedWebCell(ui::TableView& table, ui::IndexPath path);
    virtual std::shared_ptr<ui::TableViewCell> preparedAttributedTextCell(ui::TableView& table, ui::IndexPath path);
    virtual std::shared_ptr<ui::TableViewCell> preparedGalleryCell(ui::TableView& table, ui::IndexPath path);
    virtual std::shared_ptr<ui::TableViewCell> preparedTagsCell(ui::TableView& table, ui::IndexPath path);

    // A link tapped in an HTML cell of this screen's table: a leading number n opens item n of the row's list
    // in a modal web page, anything else the address.
    void selectURL(const fnd::Notification& notification);
    void sendEmailTo(const std::string& recipient, const std::string& subject, const std::string& message);
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                  ui::MailComposeResult result) override;

    // Gallery and tags (HVEntityViewControllerGallery.cpp).
    void fileSelected(ui::Control& button, ui::IndexPath path);
    void selectedTag(const std::shared_ptr<const std::string>& tag) override;

    // The row at a path, or none.
    std::shared_ptr<HVEntityTableViewRow> rowAtIndexPath(ui::IndexPath path) const;

private:
    double headerWidth() const;
    std::shared_ptr<ui::TableViewCell> makePlainCell(ui::TableView& table);
    void fillGalleryCell(ui::TableViewCell& cell, ui::IndexPath path);
    void fillTagsCell(ui::TableViewCell& cell, ui::IndexPath path);

    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<HVHeaderView> headerView_;
    std::weak_ptr<ui::View> headerContainerView_;
    std::shared_ptr<ui::View> actionsView_;
    double headerHeight_ = 0;
    double actionsMaxY_ = 0;
    ui::EdgeInsets tableViewInsets_;
    gfx::Font font_;
    gfx::ImagePtr placeholder_;
    std::shared_ptr<store::Context> temporaryContext_;
    fnd::ObserverToken urlObserver_;
    // The tags of a row, read once: the texts shown and what each names (identifier and module, none when
    // absent).
    struct TagTarget {
        std::optional<std::string> identifier;
        std::optional<std::string> module;
    };
    struct RowTags {
        std::vector<JqTagItem> items;
        std::vector<TagTarget> targets;
    };
    const RowTags& tagsOfRow(const HVEntityTableViewRow& row);
    std::map<const HVEntityTableViewRow*, RowTags> rowTags_;
};
