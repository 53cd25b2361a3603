// A table: sections of rows in a scroll view, built from a data source, only the visible rows made (cells
// reused by identifier), with headers and footers, a section index, selection, editing, swipe actions and
// animated batch updates.
#pragma once

#include "Platform/UI/IndexPath.h"
#include "Platform/UI/ReuseQueue.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableLayout.h"
#include "Platform/UI/TableUpdate.h"
#include "Platform/UI/TableViewCell.h"

#include <map>
#include <optional>
#include <set>

namespace ui {

class TableView;
class TableIndexView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewCellSeparatorStyle { None, SingleLine };

// The title of the index entry that stands for the search field: drawn as a magnifying glass.
inline constexpr const char* TableViewIndexSearch = "{search}";

// A button revealed by swiping a row to the left.
struct TableViewRowAction {
    enum class Style { Default, Destructive, Normal };
    Style style = Style::Default;
    std::string title;
    std::optional<Color> backgroundColor;
    std::function<void(const TableViewRowAction&, IndexPath)> handler;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath path) = 0;
    virtual std::string titleForHeaderInSection(TableView&, int) { return {}; }
    virtual std::string titleForFooterInSection(TableView&, int) { return {}; }
    virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView&) { return {}; }
    virtual int sectionForSectionIndexTitle(TableView&, const std::string& title, int index) {
        (void)title;
        return index;
    }
    virtual bool canEditRowAtIndexPath(TableView&, IndexPath) { return true; }
    virtual bool canMoveRowAtIndexPath(TableView&, IndexPath) { return false; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) {}
    virtual void moveRowAtIndexPath(TableView&, IndexPath from, IndexPath to) {
        (void)from;
        (void)to;
    }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // Heights: nullopt leaves the table's own (row height, section header and footer heights).
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> heightForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView&, int) { return std::nullopt; }
    virtual ViewPtr viewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual ViewPtr viewForFooterInSection(TableView&, int) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
    // A section's header view (the delegate's own, or the table's "TableHeaderFooterView") as it comes on.
    virtual void willDisplayHeaderView(TableView&, View& view, int section) {
        (void)view;
        (void)section;
    }
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, IndexPath) {}
    virtual bool shouldHighlightRowAtIndexPath(TableView&, IndexPath) { return true; }
    // May redirect or refuse (nullopt) a selection.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, IndexPath path) { return path; }
    virtual void didSelectRowAtIndexPath(TableView&, IndexPath) {}
    virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView&, IndexPath path) { return path; }
    virtual void didDeselectRowAtIndexPath(TableView&, IndexPath) {}
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView&, IndexPath) {}
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, IndexPath) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, IndexPath) {
        return "Delete";
    }
    // The buttons a swipe reveals; empty: a single delete button when the row can be deleted.
    virtual std::vector<TableViewRowAction> editActionsForRowAtIndexPath(TableView&, IndexPath) { return {}; }
    virtual void willBeginEditingRowAtIndexPath(TableView&, IndexPath) {}
    virtual void didEndEditingRowAtIndexPath(TableView&, std::optional<IndexPath>) {}
    virtual int indentationLevelForRowAtIndexPath(TableView&, IndexPath) { return 0; }
    virtual bool shouldIndentWhileEditingRowAtIndexPath(TableView&, IndexPath) { return true; }
};

class TableView : public ScrollView {
public:
    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height);

    ViewPtr tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(ViewPtr view);
    ViewPtr tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(ViewPtr view);
    ViewPtr backgroundView() const { return backgroundView_; }
    void setBackgroundView(ViewPtr view);

    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(Color color);
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(EdgeInsets inset);

    // The section index along the right edge, shown once the table has at least the minimum rows.
    std::optional<Color> sectionIndexColor;
    std::optional<Color> sectionIndexBackgroundColor;
    std::optional<Color> sectionIndexTrackingBackgroundColor;
    int sectionIndexMinimumDisplayRowCount() const { return indexMinimumRows_; }
    void setSectionIndexMinimumDisplayRowCount(int rows);
    void reloadSectionIndexTitles();
    // The index view, when shown.
    std::shared_ptr<TableIndexView> sectionIndexView() const;

    // Cells.
    void registerCell(const std::string& identifier, std::function<std::shared_ptr<TableViewCell>()> factory);
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    template <typename Cell = TableViewCell>
    std::shared_ptr<Cell> dequeueReusableCell(const std::string& identifier) {
        return std::dynamic_pointer_cast<Cell>(dequeueReusableCellWithIdentifier(identifier));
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath path) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    std::vector<IndexPath> indexPathsForRowsInRect(const Rect& rect) const;
    ViewPtr headerViewForSection(int section) const;
    ViewPtr footerViewForSection(int section) const;
    // How many cells were made in all (not reused), for tests and benchmarks.
    std::size_t cellsCreated() const { return cellsCreated_; }
    std::size_t reusableCellCount() const { return reuse_.size(); }

    int numberOfSections() const { return layout_.numberOfSections(); }
    int numberOfRowsInSection(int section) const { return layout_.numberOfRows(section); }
    Rect rectForRowAtIndexPath(IndexPath path) const;
    Rect rectForSection(int section) const;
    Rect rectForHeaderInSection(int section) const;
    Rect rectForFooterInSection(int section) const;

    void reloadData();
    // Batch updates: changes between begin and end are checked and animated together; the row heights are
    // asked again, so an empty batch moves the rows to heights that changed.
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void moveRowAtIndexPath(IndexPath from, IndexPath to);
    void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void moveSection(int from, int to);
    // The message of the last update that did not add up (the table reloaded instead).
    const std::string& lastUpdateError() const { return lastUpdateError_; }

    // Selection.
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    bool allowsSelectionDuringEditing = false;
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    void selectRowAtIndexPath(std::optional<IndexPath> path, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath path, bool animated);
    void scrollToRowAtIndexPath(IndexPath path, TableViewScrollPosition position, bool animated);
    // What a tap on a row does: highlight, will-select, select, did-select.
    void userSelectRow(IndexPath path);

    // Editing.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);
    // The row whose swipe actions are showing.
    std::optional<IndexPath> swipedRow() const { return swiped_; }
    // Reveals or hides the swipe actions of a row.
    void showSwipeActions(IndexPath path, bool animated = true);
    void hideSwipeActions(bool animated = true);

    void layoutSubviews() override;
    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;
    void didMoveToWindow() override;
    std::string className() const override { return "TableView"; }

    // Lays out the rows in view now (scrolling calls it).
    void layoutVisibleRows();

protected:
    void contentOffsetChanged() override;

private:
    friend class TableIndexView;
    struct Counts {
        std::vector<int> rows;
    };
    Counts currentCounts() const;
    void rebuildLayout();
    double defaultHeaderHeight(int section, bool footer) const;
    ViewPtr makeHeaderFooter(int section, bool footer);
    void placeHeadersAndFooters(const Rect& visible);
    void configureCell(TableViewCell& cell, IndexPath path);
    // The editing control of a row: none for a row its data source cannot edit, else its delegate's.
    TableViewCellEditingStyle editingStyleAt(IndexPath path);
    void recycle(const std::shared_ptr<TableViewCell>& cell, IndexPath path);
    void change(const std::function<void(TableUpdate&)>& apply);
    void applyUpdate(const TableUpdate& update, const Counts& before);
    void updateIndex();
    void handleSwipePan();
    std::vector<TableViewRowAction> rowActions(IndexPath path);
    void scrollToSectionIndex(int index);

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    double rowHeight_ = 44, sectionHeaderHeight_ = 22, sectionFooterHeight_ = 22;
    ViewPtr tableHeaderView_, tableFooterView_, backgroundView_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::rgb(0.78, 0.78, 0.8);
    EdgeInsets separatorInset_{0, 15, 0, 0};
    int indexMinimumRows_ = 0;

    TableLayout layout_;
    bool needsReload_ = true;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<int, ViewPtr> headers_, footers_;
    ReuseQueue<TableViewCell> reuse_;
    std::map<std::string, std::function<std::shared_ptr<TableViewCell>()>> factories_;
    std::size_t cellsCreated_ = 0;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> highlighted_;

    int updateDepth_ = 0;
    std::optional<TableUpdate> pendingUpdate_;
    Counts countsBeforeUpdate_;
    std::string lastUpdateError_;

    bool editing_ = false;
    std::optional<IndexPath> swiped_;
    std::shared_ptr<PanGestureRecognizer> swipePan_;
    std::optional<IndexPath> swipeCandidate_;
    double swipeStartOffset_ = 0;
    std::shared_ptr<TableIndexView> index_;
    bool laying_ = false;
};

// The section index at the table's right edge: its titles, and touches that jump to a section.
class TableIndexView : public View {
public:
    explicit TableIndexView(TableView& table);
    void setTitles(std::vector<std::string> titles);
    const std::vector<std::string>& titles() const { return titles_; }
    // The entry under a point in the index's coordinates.
    int entryAt(Point point) const;

    void drawRect(gfx::Context& context, const Rect& rect) override;
    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;
    std::string className() const override { return "TableIndex"; }

private:
    void track(const Touches& touches);
    TableView& table_;
    std::vector<std::string> titles_;
    bool tracking_ = false;
    int last_ = -1;
};

} // namespace ui
