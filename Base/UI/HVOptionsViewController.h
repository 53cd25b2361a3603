// The options panel: the dark strip a screen uncovers at its right edge, showing the screen's option groups
// as the sections of a table headed by the global search field, with the search results table behind it.
// A chosen option goes to the delegate, which runs it and closes the panel when due; groups unfold in place.
#pragma once

#include "Base/UI/HVOptions.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

#include <memory>
#include <vector>

class HVOptionsViewControllerDelegate;
class HVSectionHeaderView;
namespace store {
class Context;
}

class HVOptionsViewController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::SearchBarDelegate {
public:
    static constexpr double IndentationWidth = 30;

    // Observes the keyboard while an event runs.
    HVOptionsViewController();
    ~HVOptionsViewController() override;

    std::shared_ptr<HVOptionsViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<HVOptionsViewControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    const std::shared_ptr<store::Context>& managedObjectContext() const { return m_context; }
    void setManagedObjectContext(std::shared_ptr<store::Context> context) { m_context = std::move(context); }
    // Refreshes when given another dictionary than the one held.
    const std::shared_ptr<HVOptionsDictionary>& optionsDictionary() const { return m_dictionary; }
    void setOptionsDictionary(std::shared_ptr<HVOptionsDictionary> dictionary);
    // The non-empty groups in the order shown.
    const std::vector<std::shared_ptr<HVOptions>>& optionsArray() const { return m_optionsArray; }

    // The view's frame (zero: the screen's application frame), laid out again.
    gfx::Rect viewFrame() const { return m_viewFrame; }
    void setFrame(const gfx::Rect& frame);

    // The non-empty groups by ascending priority; reloads the options table.
    void refresh();
    // The visible row of the option, or none (not shown, or scrolled out of view).
    std::shared_ptr<ui::TableViewCell> cellForEventOption(const HVOption* option) const;
    // Reloads the visible row of a changed option.
    void optionUpdate(const fnd::Notification& notification);

    std::shared_ptr<ui::View> contentView() const { return m_contentView; }
    std::shared_ptr<ui::SearchBar> searchBar() const { return m_searchBar; }
    std::shared_ptr<ui::TableView> tableView() const { return m_tableView; }
    std::shared_ptr<ui::TableView> searchTableView() const { return m_searchTableView; }
    gfx::ImagePtr placeholder() const { return m_placeholder; }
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

private:
    std::shared_ptr<HVOption> optionAt(ui::IndexPath path) const;
    std::shared_ptr<HVSectionHeaderView> headerForSection(ui::TableView& table, int section) const;
    void configureCell(ui::TableViewCell& cell, const HVOption& option) const;
    void resizeContentView(const fnd::Notification& notification, const gfx::Rect& frame);
    void layoutTables();

    std::weak_ptr<HVOptionsViewControllerDelegate> m_delegate;
    std::shared_ptr<store::Context> m_context;
    std::shared_ptr<HVOptionsDictionary> m_dictionary;
    std::vector<std::shared_ptr<HVOptions>> m_optionsArray;
    gfx::Rect m_viewFrame;
    std::shared_ptr<ui::View> m_contentView;
    std::shared_ptr<ui::SearchBar> m_searchBar;
    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<ui::TableView> m_searchTableView;
    gfx::ImagePtr m_placeholder;
    fnd::ObserverToken m_keyboardWillShow, m_keyboardWillHide, m_optionUpdate;
};
