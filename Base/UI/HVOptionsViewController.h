// The options panel: the dark strip a screen uncovers at its right edge, showing the screen's option groups
// as the sections of a table headed by the global search field, with the search results table behind it.
// A chosen option goes to the delegate, which runs it and closes the panel when due; groups unfold in place.
// The search field searches the whole event: one fetch per kind on the panel's operation queue, off the main
// thread, merged under one lock and shown 0.2 s after the last one reported.
#pragma once

#include "Base/UI/HVOptions.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Store/ObjectID.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class HVEntityModule;
class HVOptionSearchCell;
class HVOptionsViewControllerDelegate;
class HVSearchOperation;
class HVSectionHeaderView;
namespace fnd {
class OperationQueue;
}
namespace store {
class Context;
class FetchShare;
class Object;
}

// The sections of the search results: per kind that found something, its objects' identifiers.
using HVSearchSections = std::vector<std::vector<store::ObjectID>>;

class HVOptionsViewController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::SearchBarDelegate {
public:
    static constexpr double IndentationWidth = 30;

    // Observes the keyboard while an event runs.
    HVOptionsViewController();
    ~HVOptionsViewController() override;

    std::shared_ptr<HVOptionsViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<HVOptionsViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<store::Context>& managedObjectContext() const { return context_; }
    void setManagedObjectContext(std::shared_ptr<store::Context> context) { context_ = std::move(context); }
    // Refreshes when given another dictionary than the one held.
    const std::shared_ptr<HVOptionsDictionary>& optionsDictionary() const { return dictionary_; }
    void setOptionsDictionary(std::shared_ptr<HVOptionsDictionary> dictionary);
    // The non-empty groups in the order shown.
    const std::vector<std::shared_ptr<HVOptions>>& optionsArray() const { return optionsArray_; }

    // The view's frame (zero: the screen's application frame), laid out again.
    gfx::Rect viewFrame() const { return viewFrame_; }
    void setFrame(const gfx::Rect& frame);

    // The non-empty groups by ascending priority; reloads the options table.
    void refresh();
    // The visible row of the option, or none (not shown, or scrolled out of view).
    std::shared_ptr<ui::TableViewCell> cellForEventOption(const HVOption* option) const;
    // Reloads the visible row of a changed option.
    void optionUpdate(const fnd::Notification& notification);

    std::shared_ptr<ui::View> contentView() const { return contentView_; }
    std::shared_ptr<ui::SearchBar> searchBar() const { return searchBar_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
    std::shared_ptr<ui::TableView> searchTableView() const { return searchTableView_; }
    gfx::ImagePtr placeholder() const { return placeholder_; }
    // A table's frame in the content view: inset by the margin and, at top and bottom, by the screen's bars.
    gfx::Rect tableViewFrameWithMargin(double margin) const;

    // Life cycle.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskAll; }

    // The keyboard shortens the content view so that both tables end at its top edge.
    void keyboardWillShow(const fnd::Notification& notification);
    void keyboardWillHide(const fnd::Notification& notification);

    // Options table.
    int numberOfSectionsInTableView(ui::TableView& table) override;
    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             ui::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& table, int section) override;
    std::optional<double> heightForFooterInSection(ui::TableView& table, int section) override;
    ui::ViewPtr viewForHeaderInSection(ui::TableView& table, int section) override;
    int indentationLevelForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    bool shouldHighlightRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<ui::IndexPath> willSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    // Unfolds or folds a group in place, then tells the delegate.
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    ui::ViewPtr viewForFooterInSection(ui::TableView& table, int section) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // Global search (search bar delegate). Each text change cancels the searches of the previous text and
    // queues one per kind; "zq_flush" also resets the beacon monitor.
    bool searchBarShouldBeginEditing(ui::SearchBar& bar) override;
    void searchBarTextDidBeginEditing(ui::SearchBar& bar) override;
    void textDidChange(ui::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;
    void enableCancelButton();

    // Made on first use; runs the search operations.
    fnd::OperationQueue& operationQueue();
    // One operation per kind, queued in this order by a text change.
    void queueSearchOperationForEntityModulesWithText(const std::string& text);
    void queueSearchOperationForEntityModule(const std::shared_ptr<HVEntityModule>& module, const std::string& text);
    void queueSearchOperationForExhibitorsWithText(const std::string& text);
    void queueSearchOperationForConferencesWithText(const std::string& text);
    void queueSearchOperationForProductsWithText(const std::string& text);
    void queueSearchOperationForSpeakersWithText(const std::string& text);
    void queueSearchOperationForPartnersWithText(const std::string& text);
    void queueSearchOperationForMapsWithText(const std::string& text);
    // On the thread that finished the operation: merges its results when it still counts.
    void searchOpCompletion(HVSearchOperation& operation);
    // Shows the merged sections and brings the results in front of the options.
    void reloadSearchTable();
    // The sections shown.
    HVSearchSections searchedItemsIds() const;
    // The object of a result row, when the store still has it.
    std::shared_ptr<store::Object> searchedObjectAtIndexPath(ui::IndexPath path) const;
    // Pins the section's icon 4 points below the visible top of its section.
    void updateSectionIcon(ui::TableView& table, HVOptionSearchCell& cell, ui::IndexPath path);

private:
    std::shared_ptr<HVOption> optionAt(ui::IndexPath path) const;
    std::shared_ptr<HVSectionHeaderView> headerForSection(ui::TableView& table, int section) const;
    void configureCell(ui::TableViewCell& cell, const HVOption& option) const;
    void resizeContentView(const fnd::Notification& notification, const gfx::Rect& frame);
    void layoutTables();
    void queueSearchOperation(std::shared_ptr<HVSearchOperation> operation);
    // searchOpCompletion, then one hand-over to the main thread, which takes `panel` along and lets go of it
    // there: the caller keeps no reference.
    static void completeSearchOperation(HVSearchOperation& operation,
                                        std::shared_ptr<HVOptionsViewController> panel);
    std::shared_ptr<ui::TableViewCell> searchCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path);
    void forgetDeletedResults(const std::vector<std::shared_ptr<store::Object>>& deleted);

    std::weak_ptr<HVOptionsViewControllerDelegate> delegate_;
    std::shared_ptr<store::Context> context_;
    std::shared_ptr<HVOptionsDictionary> dictionary_;
    std::vector<std::shared_ptr<HVOptions>> optionsArray_;
    gfx::Rect viewFrame_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::TableView> searchTableView_;
    gfx::ImagePtr placeholder_;
    fnd::ObserverToken keyboardWillShow_, keyboardWillHide_, optionUpdate_;

    // Guards the merged sections and the text they belong to; taken again by the empty text's reload.
    mutable std::recursive_mutex searchMutex_;
    std::string searchText_;
    HVSearchSections searchedItemsIdsTmp_;
    HVSearchSections searchedItemsIds_;
    std::unique_ptr<fnd::OperationQueue> operationQueue_;
    // What the operations of the current text read in common (main thread).
    std::shared_ptr<store::FetchShare> fetchShare_;
    std::uint64_t contextObserver_ = 0;
};
