/*
 * Shows a sectioned, scrolling list while holding cells just for the rows in view. Setters that
 * affect heights mark the table for a reload; the next layout pass then recycles the cells and
 * rebuilds the geometry from the data source and delegate. Scrolling and layout both end in
 * layoutVisibleRows, which recycles rows that left, asks for cells for rows that came in, and
 * places headers and footers. Row and section changes are gathered into a batch and applied at the
 * outermost endUpdates, by which time the data source must already report its new counts. Cells,
 * selection and the open swipe are keyed by index path, so whatever renumbers rows has to remap or
 * clear them.
 */
#include "Platform/UI/Button.h"
#include "Platform/UI/TableView.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/HeldSubview.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Cells keep the full width of the table, so the index strip lies over their right edge.
constexpr double IndexWidth = 15;
const Color GroupedBackground = Color::rgb(0.94, 0.94, 0.96);

// A section header or footer: its title in the style of the table.
class HeaderFooterView : public View {
public:
    // A plain header can be pinned while rows scroll beneath it, so it gets a background of its
    // own. Grouped ones stay clear and show the table's background.
    HeaderFooterView(std::string title, TableViewStyle style, bool footer) : style_(style), footer_(footer) {
        setBackgroundColor(style == TableViewStyle::Plain ? std::optional<Color>(Color::rgb(0.97, 0.97, 0.97))
                                                          : std::nullopt);
        setOpaque(style == TableViewStyle::Plain);
        label_ = std::make_shared<Label>();
        if (style == TableViewStyle::Grouped) {
            label_->setFont(gfx::Font::system(footer ? 13 : 14));
            label_->setTextColor(Color::rgb(0.43, 0.43, 0.45));
            label_->setNumberOfLines(0);
            if (!footer) {
                std::string upper = title;
                // The cast to unsigned char is needed because toupper is undefined for negative
                // values, which the bytes of non-ASCII text are where char is signed.
                for (auto& c : upper)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                title = upper;
            }
        } else {
            label_->setFont(gfx::Font::boldSystem(15));
        }
        label_->setText(std::move(title));
        addSubview(label_);
    }
    // The height of the title's lines at the table's width.
    double textHeight(double width) const { return label_->sizeThatFits({width - 30, 0}).height; }
    // A grouped header's title sits 6 above the bottom edge, near its rows, and a footer's sits 6
    // below the top edge. A header 38 high with a title 17 high puts the label at 38 - 17 - 6 =
    // 15; the lower limit of 0 keeps a tall title from starting above the view.
    void layoutSubviews() override {
        Rect b = bounds();
        if (style_ == TableViewStyle::Grouped) {
            // The width must match the one in textHeight, 15 off each side, or the title would
            // wrap differently from how its height was measured.
            Size s = label_->sizeThatFits({b.width() - 30, 0});
            label_->setFrame(
                {15, footer_ ? 6 : std::max(0.0, b.height() - s.height - 6), b.width() - 30, s.height});
        } else {
            label_->setFrame({15, 0, b.width() - 30, b.height()});
        }
    }
    std::string className() const override { return "TableHeaderFooterView"; }

private:
    TableViewStyle style_;
    bool footer_;
    std::shared_ptr<Label> label_;
};

} // namespace

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    alwaysBounceVertical = true;
    setBackgroundColor(style == TableViewStyle::Grouped ? GroupedBackground : Color::white());
    if (style == TableViewStyle::Grouped) {
        // Two neighbouring grouped sections without titles are thus 18 + 18 = 36 apart, unless the
        // delegate gives other heights.
        sectionHeaderHeight_ = 18;
        sectionFooterHeight_ = 18;
    }
}

TableView::~TableView() = default;

// The same object also serves as the scroll view's delegate. If it has already gone, lock gives
// null and the scroll view gets an empty pointer. The reload is needed because heights and header
// views come from the delegate.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    tableDelegate_ = delegate;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    needsReload_ = true;
    setNeedsLayout();
}

// Marking rather than reloading at once lets several setters share one reload at the next layout
// pass. That reload also clears the selection.
void TableView::setRowHeight(double height) {
    rowHeight_ = height;
    needsReload_ = true;
    setNeedsLayout();
}
void TableView::setSectionHeaderHeight(double height) {
    sectionHeaderHeight_ = height;
    needsReload_ = true;
    setNeedsLayout();
}
void TableView::setSectionFooterHeight(double height) {
    sectionFooterHeight_ = height;
    needsReload_ = true;
    setNeedsLayout();
}

// The view's frame height is read by rebuildLayout right here, so it has to be set before the
// call. A later change of height moves the rows only once the geometry is rebuilt again.
void TableView::setTableHeaderView(ViewPtr view) {
    replaceHeldSubview(*this, tableHeaderView_, std::move(view));
    rebuildLayout();
    layoutVisibleRows();
}

void TableView::setTableFooterView(ViewPtr view) {
    replaceHeldSubview(*this, tableFooterView_, std::move(view));
    rebuildLayout();
    layoutVisibleRows();
}

void TableView::setBackgroundView(ViewPtr view) {
    // Index 0 keeps it behind everything else; layoutVisibleRows relies on this when it inserts
    // cells at index 1.
    replaceHeldSubview(*this, backgroundView_, std::move(view), 0);
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    // Cells now on screen are updated here; later ones read the stored value in configureCell when
    // they are shown.
    separatorStyle_ = style;
    for (auto& [path, cell] : visible_)
        configureCell(*cell, path);
}
void TableView::setSeparatorColor(Color color) {
    separatorColor_ = color;
    for (auto& [path, cell] : visible_)
        configureCell(*cell, path);
}
void TableView::setSeparatorInset(EdgeInsets inset) {
    separatorInset_ = inset;
    for (auto& [path, cell] : visible_)
        configureCell(*cell, path);
}

void TableView::setSectionIndexMinimumDisplayRowCount(int rows) {
    indexMinimumRows_ = rows;
    updateIndex();
}

// The index view is kept after it is hidden, so having a superview is what tells whether it is
// shown.
std::shared_ptr<TableIndexView> TableView::sectionIndexView() const {
    return index_ && index_->superviewPointer() ? index_ : nullptr;
}

void TableView::registerCell(const std::string& identifier,
                             std::function<std::shared_ptr<TableViewCell>()> factory) {
    factories_[identifier] = std::move(factory);
}

// A used cell is preferred to a new one, and is reset before it is handed out. The result is null
// when the queue has none and no factory was registered under the identifier, so the data source
// must then make a cell itself.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    if (auto cell = reuse_.dequeue(identifier)) {
        cell->prepareForReuse();
        return cell;
    }
    if (auto it = factories_.find(identifier); it != factories_.end() && it->second)
        return it->second();
    return nullptr;
}

// Without a data source there are no sections. Negative answers count as 0, which keeps them out
// of the resize and of the layout's sums.
TableView::Counts TableView::currentCounts() const {
    Counts counts;
    auto source = dataSource();
    if (!source)
        return counts;
    // The data source's methods take a table they may change, hence the cast in a const method.
    auto& self = const_cast<TableView&>(*this);
    int sections = std::max(0, source->numberOfSectionsInTableView(self));
    counts.rows.resize(sections);
    for (int s = 0; s < sections; ++s)
        counts.rows[s] = std::max(0, source->numberOfRowsInSection(self, s));
    return counts;
}

// The height used when the delegate names none. A plain table gives an untitled section no header
// at all, while a grouped one still leaves a gap, for which makeHeaderFooter then supplies no
// view.
double TableView::defaultHeaderHeight(int section, bool footer) const {
    auto source = dataSource();
    auto& self = const_cast<TableView&>(*this);
    std::string title = source ? (footer ? source->titleForFooterInSection(self, section)
                                         : source->titleForHeaderInSection(self, section))
                               : std::string();
    if (style_ == TableViewStyle::Grouped) {
        if (!title.empty()) {
            // A title of several lines takes the room it needs above the rows (or below them).
            HeaderFooterView view(title, style_, footer);
            double text = view.textHeight(bounds().width());
            // The 16 and 12 are the room around the text. A header text 17 high needs 33 and gets
            // the minimum of 38; one 34 high gets 50. A footer text 32 high gets 44.
            return std::max(footer ? 30.0 : 38.0, std::ceil(text) + (footer ? 12 : 16));
        }
        // The first grouped section has no footer above it to add to the gap, so it gets a larger
        // one.
        if (!footer && section == 0)
            return 35;
        return footer ? sectionFooterHeight_ : sectionHeaderHeight_;
    }
    return title.empty() ? 0 : (footer ? sectionFooterHeight_ : sectionHeaderHeight_);
}

// Asks the data source and delegate for everything that has a height and hands it to the layout.
// It moves no cells, so callers follow it with layoutVisibleRows.
void TableView::rebuildLayout() {
    Counts counts = currentCounts();
    auto delegate = tableDelegate();
    TableLayout::Input input;
    input.tableHeaderHeight = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
    input.tableFooterHeight = tableFooterView_ ? tableFooterView_->frame().height() : 0;
    input.numberOfSections = static_cast<int>(counts.rows.size());
    // Capturing the local counts by reference works because TableLayout uses the input during
    // rebuild and stores none of its functions.
    input.numberOfRows = [&counts](int s) { return counts.rows[s]; };
    input.rowHeight = rowHeight_;
    if (delegate) {
        // A delegate that answers heights for the first row gives every row's height.
        std::optional<double> probe;
        // Only the first row of the first section that has rows is asked: with row counts {0, 3}
        // that is row 0 of section 1. If it has no answer, heightForRow stays null and the layout
        // multiplies one height instead of calling the delegate for each row, so a delegate that
        // answers for later rows alone is not heard.
        for (int s = 0; s < input.numberOfSections && !probe; ++s)
            if (counts.rows[s] > 0)
                probe = delegate->heightForRowAtIndexPath(*this, {s, 0});
        if (probe)
            input.heightForRow = [this, delegate](IndexPath p) {
                // Once the first row has answered, a row without an answer of its own falls back
                // to the common height.
                return delegate->heightForRowAtIndexPath(*this, p).value_or(rowHeight_);
            };
        input.headerHeight = [this, delegate](int s) {
            // An explicit height wins, even 0, which hides the header.
            if (auto h = delegate->heightForHeaderInSection(*this, s))
                return *h;
            // The view is asked for here just to learn whether there is one, and makeHeaderFooter
            // asks again when it is shown, so the delegate must cope with repeated calls.
            return delegate->viewForHeaderInSection(*this, s)
                       ? std::max(sectionHeaderHeight_, defaultHeaderHeight(s, false))
                       : defaultHeaderHeight(s, false);
        };
        input.footerHeight = [this, delegate](int s) {
            if (auto h = delegate->heightForFooterInSection(*this, s))
                return *h;
            return defaultHeaderHeight(s, true);
        };
    } else {
        input.headerHeight = [this](int s) { return defaultHeaderHeight(s, false); };
        input.footerHeight = [this](int s) { return defaultHeaderHeight(s, true); };
    }
    layout_.rebuild(input);
    setContentSize({bounds().width(), layout_.contentHeight()});
}

// The delegate hears of the cell before it enters the queue, while no other row can have taken it
// yet. The entry in visible_ is left to the caller.
void TableView::recycle(const std::shared_ptr<TableViewCell>& cell, IndexPath path) {
    cell->removeFromSuperview();
    if (auto delegate = tableDelegate())
        delegate->didEndDisplayingCell(*this, *cell, path);
    reuse_.enqueue(cell->reuseIdentifier(), cell);
}

// Starts again from the data source: cells go back to the queue, and the selection and any open
// swipe are dropped, since their paths may now mean other rows.
void TableView::reloadData() {
    // The cells are moved aside first, so a delegate called from recycle finds no cells of the old
    // data in the table. A moved-from map has no promised content, hence the clear.
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [path, cell] : cells)
        recycle(cell, path);
    for (auto& [s, v] : headers_)
        v->removeFromSuperview();
    for (auto& [s, v] : footers_)
        v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
    selected_.clear();
    swiped_.reset();
    // This must come before the geometry and offset change: contentOffsetChanged calls
    // layoutVisibleRows, which would start another reload if the flag were still set.
    needsReload_ = false;
    rebuildLayout();
    // The offset stays in range of the new content.
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    Point offset = contentOffset();
    Point clamped{std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
    // When the content shrinks so that the largest offset is 100, an offset of 1200 becomes 100.
    // During a drag the finger owns the offset, so it is left alone.
    if (clamped != offset && !isDragging())
        setContentOffset(clamped);
    // The index compares the new total of rows with its minimum, so it has to follow
    // rebuildLayout.
    updateIndex();
    layoutVisibleRows();
}

// Brings a cell in line with the table's state for its row. It runs for new cells and again for
// those already on screen at each layout pass, so it must stay cheap and repeatable, and anything
// it sets overrides what others put on the cell.
void TableView::configureCell(TableViewCell& cell, IndexPath path) {
    auto rowSpan = layout_.rowSpan(path);
    double width = bounds().width();
    cell.setFrame({0, rowSpan.y, width, rowSpan.height});
    bool lastInSection = path.row == layout_.numberOfRows(path.section) - 1;
    bool separator = separatorStyle_ != TableViewCellSeparatorStyle::None;
    EdgeInsets inset = separatorInset_;
    // The last row of a grouped section draws its line from the left edge, closing the group.
    if (style_ == TableViewStyle::Grouped && lastInSection)
        inset.left = 0;
    cell.setSeparator(separator, separatorColor_, inset);
    cell.setSelected(selected_.contains(path));
    // A cell made while editing shows the control of its own row, as those on screen did.
    if (editing_)
        cell.setEditingStyle(editingStyleAt(path));
    // A cell from the queue may still carry the editing state of its last use, so it is compared
    // in both directions and changed only on a difference.
    if (cell.isEditing() != editing_)
        cell.setEditing(editing_);
}

// The data source can forbid editing of a row before the delegate is asked. With no delegate the
// style is Delete.
TableViewCellEditingStyle TableView::editingStyleAt(IndexPath path) {
    auto source = dataSource();
    if (source && !source->canEditRowAtIndexPath(*this, path))
        return TableViewCellEditingStyle::None;
    auto delegate = tableDelegate();
    return delegate ? delegate->editingStyleForRowAtIndexPath(*this, path) : TableViewCellEditingStyle::Delete;
}

// The delegate's own view comes first, then a standard view for the data source's title. Null
// means nothing to show, even where the layout has left room.
ViewPtr TableView::makeHeaderFooter(int section, bool footer) {
    auto delegate = tableDelegate();
    ViewPtr view = delegate ? (footer ? delegate->viewForFooterInSection(*this, section)
                                      : delegate->viewForHeaderInSection(*this, section))
                            : nullptr;
    if (view)
        return view;
    auto source = dataSource();
    if (!source)
        return nullptr;
    std::string title = footer ? source->titleForFooterInSection(*this, section)
                               : source->titleForHeaderInSection(*this, section);
    if (title.empty())
        return nullptr;
    return std::make_shared<HeaderFooterView>(std::move(title), style_, footer);
}

// Places the headers and footers that touch the visible rectangle and drops the rest. The
// rectangle is the table's bounds, whose origin is the scroll offset, so all positions are in
// content coordinates.
void TableView::placeHeadersAndFooters(const Rect& visible) {
    double width = bounds().width();
    // sectionAt gives -1 above the first section, as when the table header is at the top edge; the
    // walk then starts at section 0.
    int first = std::max(0, layout_.sectionAt(visible.minY()));
    std::set<int> shownHeaders, shownFooters;
    for (int s = first; s < layout_.numberOfSections(); ++s) {
        auto span = layout_.sectionSpan(s);
        if (span.y >= visible.maxY())
            break;
        if (span.maxY() <= visible.minY() && style_ == TableViewStyle::Grouped)
            continue;
        auto header = layout_.headerSpan(s);
        if (header.height > 0) {
            double y = header.y;
            // Plain tables keep the header of the section in view pinned under the top edge.
            if (style_ == TableViewStyle::Plain) {
                double top = visible.minY() + contentInset().top;
                // For a section from 100 to 400 with a header 28 high and no inset, an offset of
                // 200 pins the header at 200. At 390 the limit 400 - 28 = 372 wins, so the
                // section's end pushes the header out. The outer max keeps it from rising above
                // its natural place.
                y = std::max(header.y, std::min(top, span.maxY() - header.height));
            }
            // The test uses the pinned position, since the natural one may be far above the
            // screen.
            if (y < visible.maxY() && y + header.height > visible.minY()) {
                auto it = headers_.find(s);
                if (it == headers_.end()) {
                    // The view is made on first appearance and kept while it shows; a null view
                    // leaves no entry, so it is asked for again at the next pass.
                    if (auto view = makeHeaderFooter(s, false))
                        it = headers_.emplace(s, view).first;
                }
                if (it != headers_.end()) {
                    it->second->setFrame({0, y, width, header.height});
                    // The delegate is told only when the view enters the table, not at each scroll
                    // step. On later passes the header is brought to the front, so that rows and
                    // footers pass beneath it when it is pinned.
                    if (!it->second->superviewPointer()) {
                        if (auto delegate = tableDelegate())
                            delegate->willDisplayHeaderView(*this, *it->second, s);
                        addSubview(it->second);
                    } else
                        bringSubviewToFront(it->second.get());
                    shownHeaders.insert(s);
                }
            }
        }
        auto footer = layout_.footerSpan(s);
        if (footer.height > 0 && footer.y < visible.maxY() && footer.maxY() > visible.minY()) {
            auto it = footers_.find(s);
            if (it == footers_.end()) {
                if (auto view = makeHeaderFooter(s, true))
                    it = footers_.emplace(s, view).first;
            }
            if (it != footers_.end()) {
                // Footers are never pinned: they stay where the layout puts them in both styles.
                it->second->setFrame({0, footer.y, width, footer.height});
                if (!it->second->superviewPointer())
                    addSubview(it->second);
                shownFooters.insert(s);
            }
        }
    }
    // Views that were not placed in this pass are dropped without a queue, so a section that comes
    // back asks for a new header.
    std::erase_if(headers_, [&](auto& entry) {
        if (shownHeaders.contains(entry.first))
            return false;
        entry.second->removeFromSuperview();
        return true;
    });
    std::erase_if(footers_, [&](auto& entry) {
        if (shownFooters.contains(entry.first))
            return false;
        entry.second->removeFromSuperview();
        return true;
    });
}

// Makes the subviews match the visible rectangle. The `laying_` flag turns away nested calls,
// which can come from offset changes or from callbacks while visible_ is being changed.
void TableView::layoutVisibleRows() {
    if (laying_)
        return;
    laying_ = true;
    if (needsReload_) {
        // Both flags are cleared before the reload because reloadData ends by calling this method
        // again; with `laying_` still set that call would return without showing a row.
        needsReload_ = false;
        laying_ = false;
        reloadData();
        return;
    }
    Rect visible = bounds();
    double width = visible.width();
    if (tableHeaderView_) {
        Rect f = tableHeaderView_->frame();
        tableHeaderView_->setFrame({0, 0, width, f.height()});
    }
    if (tableFooterView_) {
        Rect f = tableFooterView_->frame();
        // The layout includes the footer's height in the content, so the footer ends exactly at
        // the content's bottom.
        tableFooterView_->setFrame({0, layout_.contentHeight() - f.height(), width, f.height()});
    }
    if (backgroundView_)
        backgroundView_->setFrame(visible);

    auto rows = layout_.rowsInSpan(visible.minY(), visible.maxY());
    std::set<IndexPath> wanted(rows.begin(), rows.end());
    // Rows that left the screen go back to the reuse queue first, so new rows can take them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!wanted.contains(it->first)) {
            // The cell and path are copied because erasing the entry destroys the originals that
            // recycle needs.
            auto cell = it->second;
            auto path = it->first;
            it = visible_.erase(it);
            recycle(cell, path);
        } else {
            ++it;
        }
    }
    auto source = dataSource();
    auto delegate = tableDelegate();
    for (IndexPath path : rows) {
        auto it = visible_.find(path);
        // A row that stays keeps its cell and just gets its frame and state refreshed.
        if (it != visible_.end()) {
            configureCell(*it->second, path);
            continue;
        }
        if (!source)
            break;
        std::size_t reusable = reuse_.size();
        auto cell = source->cellForRowAtIndexPath(*this, path);
        if (!cell) {
            // A blank cell stands in, so the row has a view and the code below needs no null case.
            fnd::log("The table's data source gave no cell for row {} in section {}", path.row, path.section);
            cell = std::make_shared<TableViewCell>();
        }
        // If the queue did not shrink during the call, the data source did not take a cell from it
        // and the one returned is counted as created.
        if (reuse_.size() == reusable)
            ++cellsCreated_;
        if (delegate)
            cell->setIndentationLevel(delegate->indentationLevelForRowAtIndexPath(*this, path));
        configureCell(*cell, path);
        // The cell is held by the table, so a strong pointer back would keep both alive for ever.
        // The path is looked up at the tap rather than captured, because updates can renumber the
        // row and reuse can give the cell to another.
        std::weak_ptr<View> weakTable = weak_from_this();
        cell->onAccessoryButton = [weakTable](TableViewCell& c) {
            auto table = std::static_pointer_cast<TableView>(weakTable.lock());
            if (!table)
                return;
            if (auto path = table->indexPathForCell(c))
                if (auto d = table->tableDelegate())
                    d->accessoryButtonTappedForRowWithIndexPath(*table, *path);
        };
        // The delegate comes after configureCell so that it has the last word before the cell
        // appears, though the next pass sets the frame, separator and selection again.
        if (delegate)
            delegate->willDisplayCell(*this, *cell, path);
        // Cells go in at the back, just above any background view, which leaves headers, footers
        // and the index over them.
        insertSubview(cell, backgroundView_ ? 1 : 0);
        cell->layoutIfNeeded();
        visible_.emplace(path, cell);
    }
    placeHeadersAndFooters(visible);
    if (index_ && index_->superviewPointer()) {
        // The strip is a subview of scrolling content, so it has to be moved with the offset on
        // each pass to look still.
        index_->setFrame({visible.maxX() - IndexWidth, visible.minY() + contentInset().top, IndexWidth,
                          visible.height() - contentInset().top - contentInset().bottom});
        bringSubviewToFront(index_.get());
    }
    laying_ = false;
}

// Each change of offset passes through here, so whatever layoutVisibleRows does is paid for at
// each scroll step.
void TableView::contentOffsetChanged() {
    ScrollView::contentOffsetChanged();
    layoutVisibleRows();
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // After a change of width, as on rotation, the content follows so that the table does not
    // scroll sideways. The heights remain those of the last rebuild. When a reload is pending this
    // is skipped, because rebuildLayout sets the size anyway.
    if (!needsReload_ && std::abs(contentSize().width - bounds().width()) > 0.5)
        setContentSize({bounds().width(), layout_.contentHeight()});
    layoutVisibleRows();
}

void TableView::didMoveToWindow() {
    ScrollView::didMoveToWindow();
    // The recognizer is made on first entering a window and kept, so moving between windows does
    // not add a second one.
    if (window() && !swipePan_) {
        swipePan_ = std::make_shared<PanGestureRecognizer>();
        swipePan_->setName("tableSwipeToDeleteRecognizer");
        swipePan_->shouldBegin = [this](GestureRecognizer& g) {
            auto& pan = static_cast<PanGestureRecognizer&>(g);
            Point t = pan.translation();
            // Sideways movement must exceed vertical movement, which leaves vertical drags to
            // scrolling.
            if (editing_ || std::abs(t.x) <= std::abs(t.y))
                return false;
            // Subtracting the movement gives the point where the finger came down: now at (100,
            // 205) after moving by (-20, 5), it began at (120, 200). The row is chosen there, not
            // where the finger has since drifted.
            Point start = pan.location() - t;
            auto path = indexPathForRowAtPoint(start);
            if (!path)
                return false;
            // An open row accepts both directions, so it can also be pulled shut.
            if (swiped_ && *swiped_ == *path)
                return true;
            // A closed row opens only to the left, and only if it has something to show.
            if (t.x >= 0 || rowActions(*path).empty())
                return false;
            // handleSwipePan has no other way to learn the row, since nothing is open yet when the
            // pan begins.
            swipeCandidate_ = path;
            return true;
        };
        swipePan_->addTarget(this, [this](GestureRecognizer&) { handleSwipePan(); });
        addGestureRecognizer(*this, swipePan_);
        // The vertical scroll pan and the swipe never run together: each refuses the other's direction.
    }
}

// ---- Geometry queries

Rect TableView::rectForRowAtIndexPath(IndexPath path) const {
    // The rectangle comes from the layout, not from a cell, so it is also right for rows that are
    // off screen.
    auto span = layout_.rowSpan(path);
    return {0, span.y, bounds().width(), span.height};
}
Rect TableView::rectForSection(int section) const {
    auto span = layout_.sectionSpan(section);
    return {0, span.y, bounds().width(), span.height};
}
Rect TableView::rectForHeaderInSection(int section) const {
    auto span = layout_.headerSpan(section);
    return {0, span.y, bounds().width(), span.height};
}
Rect TableView::rectForFooterInSection(int section) const {
    auto span = layout_.footerSpan(section);
    return {0, span.y, bounds().width(), span.height};
}

// Null for a row without a cell on screen; callers then leave the cell alone, as configureCell
// applies the stored state when the row is shown.
std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath path) const {
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (const auto& [path, cell] : visible_)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> paths;
    for (const auto& [path, cell] : visible_)
        paths.push_back(path);
    return paths;
}

// Compares addresses, so a cell that has gone back to the queue gives nullopt.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (const auto& [path, c] : visible_)
        if (c.get() == &cell)
            return path;
    return std::nullopt;
}

// Only y counts, since a row spans the whole width.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const {
    return layout_.rowAt(point.y);
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect) const {
    return layout_.rowsInSpan(rect.minY(), rect.maxY());
}

ViewPtr TableView::headerViewForSection(int section) const {
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

ViewPtr TableView::footerViewForSection(int section) const {
    auto it = footers_.find(section);
    return it == footers_.end() ? nullptr : it->second;
}

// ---- Updates

void TableView::beginUpdates() {
    // Calls may nest; only the outermost one starts a batch and records the counts.
    if (updateDepth_++ == 0) {
        pendingUpdate_.emplace();
        // The counts before are those the table shows.
        countsBeforeUpdate_.rows.clear();
        // The counts come from the layout because the data source may already have changed its
        // data by now.
        for (int s = 0; s < layout_.numberOfSections(); ++s)
            countsBeforeUpdate_.rows.push_back(layout_.numberOfRows(s));
    }
}

void TableView::endUpdates() {
    // A call without a matching begin is ignored, and an inner end just lowers the depth.
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    // The batch is taken out before it is applied, so a change made from a callback in the
    // meantime starts a batch of its own.
    TableUpdate update = std::move(*pendingUpdate_);
    pendingUpdate_.reset();
    applyUpdate(update, countsBeforeUpdate_);
}

// A change alone is a batch of its own; between begin and end it joins the batch.
void TableView::change(const std::function<void(TableUpdate&)>& apply) {
    // A single change is checked against the data source at once, so the data must have changed
    // before the call. Inside a batch that check waits for the outermost end.
    bool single = updateDepth_ == 0;
    if (single)
        beginUpdates();
    apply(*pendingUpdate_);
    if (single)
        endUpdates();
}

// Inserted paths count after the whole batch and deleted ones before it, whatever the order of
// calls. With 3 rows, deleting row 0 and inserting row 2 moves old rows 1 and 2 to 0 and 1 and
// puts the new one last.
void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    change([&](TableUpdate& u) { u.insertRows(paths); });
}
void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    change([&](TableUpdate& u) { u.deleteRows(paths); });
}
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    change([&](TableUpdate& u) { u.reloadRows(paths); });
}
void TableView::moveRowAtIndexPath(IndexPath from, IndexPath to) {
    change([&](TableUpdate& u) { u.moveRow(from, to); });
}
void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation) {
    change([&](TableUpdate& u) { u.insertSections(sections); });
}
void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation) {
    change([&](TableUpdate& u) { u.deleteSections(sections); });
}
void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation) {
    change([&](TableUpdate& u) { u.reloadSections(sections); });
}
void TableView::moveSection(int from, int to) {
    change([&](TableUpdate& u) { u.moveSection(from, to); });
}

// An empty batch still asks the row heights again and moves the rows to them: that is how a row that
// learns its height later (a web page) makes the table grow it.
void TableView::applyUpdate(const TableUpdate& update, const Counts& before) {
    Counts after = currentCounts();
    auto result = update.resolve(before.rows, after.rows);
    if (!result.mapping) {
        // The data source and the announced changes disagree: show the data as it is rather than a lie.
        lastUpdateError_ = "Invalid update: " + result.error;
        fnd::log("{}", lastUpdateError_);
        reloadData();
        return;
    }
    const auto& mapping = *result.mapping;
    // Cells of rows that survive move to their new paths; the others leave.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    // Deleted and reloaded rows both have no new path here. A reloaded row gets its new cell from
    // the data source in layoutVisibleRows, which finds none at its path.
    for (auto& [path, cell] : visible_) {
        if (auto to = mapping.newPath(path))
            moved.emplace(*to, cell);
        else
            recycle(cell, path);
    }
    visible_ = std::move(moved);
    // The selection follows the rows to their new paths; deleted and reloaded rows lose theirs.
    std::set<IndexPath> selected;
    for (IndexPath p : selected_)
        if (auto to = mapping.newPath(p))
            selected.insert(*to);
    selected_ = std::move(selected);
    if (swiped_)
        swiped_.reset();
    // Headers and footers are keyed by section number, which the batch may have shifted, and their
    // titles may have changed, so they are all made anew.
    for (auto& [s, v] : headers_)
        v->removeFromSuperview();
    for (auto& [s, v] : footers_)
        v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
    rebuildLayout();
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    Point offset = contentOffset();
    Point clamped{std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
    if (clamped != offset && !isDragging())
        setContentOffset(clamped);
    updateIndex();
    // Surviving cells glide to their new places.
    std::map<IndexPath, Rect> from;
    // The frames must be noted before layoutVisibleRows, which moves the cells straight to their
    // new places.
    for (auto& [path, cell] : visible_)
        from[path] = cell->frame();
    layoutVisibleRows();
    if (View::areAnimationsEnabled()) {
        std::vector<std::pair<std::shared_ptr<TableViewCell>, Rect>> targets;
        for (auto& [path, cell] : visible_) {
            auto it = from.find(path);
            if (it == from.end() || it->second == cell->frame())
                continue;
            // The cell is already at its final frame; it is put back to the old one and then
            // animated forward, so the animation ends exactly where the layout wants it. Cells
            // made in this pass have no old frame and are left in place.
            targets.emplace_back(cell, cell->frame());
            cell->setFrame(it->second);
        }
        if (!targets.empty())
            View::animate(0.3, [targets] {
                for (auto& [cell, frame] : targets)
                    cell->setFrame(frame);
            });
    }
}

// ---- Selection

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty())
        return std::nullopt;
    // With several rows selected this is the first in path order.
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    return {selected_.begin(), selected_.end()};
}

// Selection by code: the delegate's selection methods are not called, unlike in userSelectRow. In
// single selection a null path clears the selection, and an invalid path does so too before it is
// turned away.
void TableView::selectRowAtIndexPath(std::optional<IndexPath> path, bool animated,
                                     TableViewScrollPosition position) {
    if (!allowsMultipleSelection) {
        // The loop runs over a copy because deselecting erases from selected_.
        for (IndexPath p : std::vector(selected_.begin(), selected_.end()))
            if (!path || p != *path)
                deselectRowAtIndexPath(p, animated);
    }
    if (!path || !layout_.isValid(*path))
        return;
    selected_.insert(*path);
    if (auto cell = cellForRowAtIndexPath(*path))
        cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*path, position, animated);
}

// Works for rows off screen as well, since the set holds the state and the cell merely mirrors it.
void TableView::deselectRowAtIndexPath(IndexPath path, bool animated) {
    selected_.erase(path);
    if (auto cell = cellForRowAtIndexPath(path))
        cell->setSelected(false, animated);
}

void TableView::scrollToRowAtIndexPath(IndexPath path, TableViewScrollPosition position, bool animated) {
    if (!layout_.isValid(path))
        return;
    Rect row = rectForRowAtIndexPath(path);
    Rect b = bounds();
    double top = contentInset().top, bottom = contentInset().bottom;
    // The part of the table between the insets, which is where a row counts as visible.
    double visibleHeight = b.height() - top - bottom;
    // Plain tables keep the section header over the row's top.
    double header = style_ == TableViewStyle::Plain ? layout_.headerSpan(path.section).height : 0;
    double y = b.y();
    switch (position) {
    case TableViewScrollPosition::Top:
        // A row at 1000 with a header of 28 and a top inset of 64 gives 908, so the row appears
        // just below the inset and the pinned header.
        y = row.y() - header - top;
        break;
    case TableViewScrollPosition::Middle:
        y = row.midY() - top - visibleHeight / 2;
        break;
    case TableViewScrollPosition::Bottom:
        // With a height of 600 and insets of 64 and 50, 486 remain visible; a row ending at 1044
        // gives 1044 - 64 - 486 = 494, and 494 + 600 - 50 is 1044 again.
        y = row.maxY() - top - visibleHeight;
        break;
    case TableViewScrollPosition::None:
        // Moves no further than needed: a row hidden at the top comes down to the edge, one hidden
        // at the bottom comes up, and one in full view leaves the offset as it is.
        if (row.y() - header < b.y() + top)
            y = row.y() - header - top;
        else if (row.maxY() > b.y() + top + visibleHeight)
            y = row.maxY() - top - visibleHeight;
        break;
    }
    // Near either end of the content the row cannot reach the asked position, and the nearest
    // allowed offset is used.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({b.x(), y}, animated);
}

// Selection by touch, with the delegate asked before and told after. Its "will" methods may return
// another row to act on instead, or nullopt to refuse.
void TableView::userSelectRow(IndexPath path) {
    if (!allowsSelection || (editing_ && !allowsSelectionDuringEditing))
        return;
    auto delegate = tableDelegate();
    // In multiple selection a tap on a selected row takes it out of the selection.
    if (allowsMultipleSelection && selected_.contains(path)) {
        std::optional<IndexPath> target = delegate ? delegate->willDeselectRowAtIndexPath(*this, path) : path;
        if (!target)
            return;
        deselectRowAtIndexPath(*target, false);
        if (delegate)
            delegate->didDeselectRowAtIndexPath(*this, *target);
        return;
    }
    std::optional<IndexPath> target = delegate ? delegate->willSelectRowAtIndexPath(*this, path) : path;
    if (!target || !layout_.isValid(*target))
        return;
    if (!allowsMultipleSelection) {
        for (IndexPath p : std::vector(selected_.begin(), selected_.end())) {
            // Tapping the row that is already selected does not deselect it, but the delegate
            // still hears of the selection again below.
            if (p == *target)
                continue;
            std::optional<IndexPath> old = delegate ? delegate->willDeselectRowAtIndexPath(*this, p) : p;
            if (!old)
                continue;
            deselectRowAtIndexPath(*old, false);
            if (delegate)
                delegate->didDeselectRowAtIndexPath(*this, *old);
        }
    }
    selectRowAtIndexPath(*target, false, TableViewScrollPosition::None);
    // The delegate is told last, when the selection is complete, so it can read the state or
    // deselect the row at once.
    if (delegate)
        delegate->didSelectRowAtIndexPath(*this, *target);
}

// ---- Touches on rows: highlight on touch, select on lift

void TableView::touchesBegan(const Touches& touches, const Event&) {
    if (touches.empty())
        return;
    if (swiped_) {
        // A touch anywhere else closes the open swipe actions.
        hideSwipeActions(true);
        // With no highlighted row, lifting this finger selects nothing.
        highlighted_.reset();
        return;
    }
    if (isDecelerating()) {
        // A touch on a moving list only stops it.
        setContentOffset(contentOffset());
        return;
    }
    auto path = indexPathForRowAtPoint(touches.front()->locationInView(this));
    auto delegate = tableDelegate();
    if (!path || !allowsSelection || (editing_ && !allowsSelectionDuringEditing) ||
        (delegate && !delegate->shouldHighlightRowAtIndexPath(*this, *path)))
        return;
    // touchesEnded selects only a highlighted row, so a delegate that refuses the highlight also
    // prevents the selection.
    highlighted_ = path;
    if (auto cell = cellForRowAtIndexPath(*path))
        cell->setHighlighted(true);
}

void TableView::touchesMoved(const Touches& touches, const Event&) {
    if (!highlighted_ || touches.empty())
        return;
    auto path = indexPathForRowAtPoint(touches.front()->locationInView(this));
    // Leaving the row ends the tap for good: sliding back does not highlight it again.
    if (path != highlighted_) {
        if (auto cell = cellForRowAtIndexPath(*highlighted_))
            cell->setHighlighted(false);
        highlighted_.reset();
    }
}

void TableView::touchesEnded(const Touches&, const Event&) {
    if (!highlighted_)
        return;
    IndexPath path = *highlighted_;
    // Cleared before the selection, because the delegate's answer to it may reload or change the
    // table.
    highlighted_.reset();
    if (auto cell = cellForRowAtIndexPath(path))
        cell->setHighlighted(false);
    userSelectRow(path);
}

void TableView::touchesCancelled(const Touches&, const Event&) {
    // A cancelled touch takes the highlight away without selecting.
    if (!highlighted_)
        return;
    if (auto cell = cellForRowAtIndexPath(*highlighted_))
        cell->setHighlighted(false);
    highlighted_.reset();
}

// ---- Editing and swipe actions

void TableView::setEditing(bool editing, bool animated) {
    if (editing_ == editing)
        return;
    // An open swipe is closed first, as the swipe recognizer refuses to begin while editing and
    // could not close it later.
    hideSwipeActions(false);
    editing_ = editing;
    for (auto& [path, cell] : visible_) {
        // The style comes before the editing state, so the cell knows which control to show when
        // it switches. Rows that scroll in later get both from configureCell.
        cell->setEditingStyle(editingStyleAt(path));
        cell->setEditing(editing, animated);
        cell->layoutIfNeeded();
    }
}

// The buttons a swipe on the row uncovers; an empty result means the row does not swipe. It is
// asked both when a pan wants to begin and when the buttons are built, so the delegate's answers
// should not have side effects.
std::vector<TableViewRowAction> TableView::rowActions(IndexPath path) {
    auto source = dataSource();
    if (!source || !source->canEditRowAtIndexPath(*this, path))
        return {};
    auto delegate = tableDelegate();
    std::vector<TableViewRowAction> actions;
    if (delegate)
        actions = delegate->editActionsForRowAtIndexPath(*this, path);
    // The delegate's own actions take precedence and are used whatever the editing style is.
    // Without them a row gets one delete button, provided its style is Delete.
    if (!actions.empty())
        return actions;
    if (delegate && delegate->editingStyleForRowAtIndexPath(*this, path) != TableViewCellEditingStyle::Delete)
        return {};
    TableViewRowAction remove;
    remove.style = TableViewRowAction::Style::Destructive;
    remove.title =
        delegate ? delegate->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, path) : "Delete";
    std::weak_ptr<View> weak = weak_from_this();
    remove.handler = [weak](const TableViewRowAction&, IndexPath p) {
        auto table = std::static_pointer_cast<TableView>(weak.lock());
        if (!table)
            return;
        // Closed before the commit, because the data source may delete the row there, after which
        // the stored path would name another row. The table removes nothing by itself.
        table->hideSwipeActions(false);
        if (auto source = table->dataSource())
            source->commitEditingStyle(*table, TableViewCellEditingStyle::Delete, p);
    };
    actions.push_back(std::move(remove));
    return actions;
}

void TableView::showSwipeActions(IndexPath path, bool animated) {
    // At most one row is open at a time.
    if (swiped_ && *swiped_ != path)
        hideSwipeActions(animated);
    auto cell = cellForRowAtIndexPath(path);
    if (!cell)
        return;
    auto actions = rowActions(path);
    if (actions.empty())
        return;
    // Buttons already on the cell are kept, so showing an open row again does not build them
    // twice.
    if (cell->swipeActionViews().empty()) {
        std::vector<ViewPtr> views;
        std::weak_ptr<View> weak = weak_from_this();
        for (const auto& action : actions) {
            auto button = Button::make(ButtonType::Custom);
            button->setTitle(action.title);
            button->titleLabel().setFont(gfx::Font::system(15));
            Color color = action.backgroundColor                              ? *action.backgroundColor
                          : action.style == TableViewRowAction::Style::Normal ? Color::rgb(0.78, 0.78, 0.8)
                                                                              : Color::rgb(1, 0.23, 0.19);
            button->setBackgroundColor(color);
            button->setContentEdgeInsets({0, 15, 0, 15});
            Size size = button->sizeThatFits({});
            // A button is at least 74 wide: a title that needs 40 gets 74, one that needs 90 gets
            // 90.
            button->setFrame({0, 0, std::max(74.0, size.width), cell->bounds().height()});
            button->addTarget(
                this,
                [weak, action, path](Control&) {
                    auto table = std::static_pointer_cast<TableView>(weak.lock());
                    if (table && action.handler)
                        action.handler(action, path);
                },
                ControlEventTouchUpInside);
            views.push_back(button);
        }
        cell->setSwipeActionViews(std::move(views));
    }
    // The cell has to slide by the widths of all its buttons to uncover them: 74 and 90 make 164.
    double total = 0;
    for (auto& v : cell->swipeActionViews())
        total += v->frame().width();
    // The delegate hears of the start only when no row was open, which pairs it with the end
    // reported by hideSwipeActions.
    if (!swiped_) {
        if (auto delegate = tableDelegate())
            delegate->willBeginEditingRowAtIndexPath(*this, path);
    }
    swiped_ = path;
    if (animated && View::areAnimationsEnabled())
        View::animate(0.25, [cell, total] { cell->setSwipeOffset(total); });
    else
        cell->setSwipeOffset(total);
}

void TableView::hideSwipeActions(bool animated) {
    if (!swiped_)
        return;
    IndexPath path = *swiped_;
    // Cleared before anything else happens, so a call back into this method from the delegate
    // returns at once.
    swiped_.reset();
    if (auto cell = cellForRowAtIndexPath(path)) {
        // The buttons are taken away when the slide has ended; removing them earlier would leave a
        // bare gap while the row closes.
        auto finish = [cell](bool) {
            cell->setSwipeOffset(0);
            cell->setSwipeActionViews({});
        };
        if (animated && View::areAnimationsEnabled())
            View::animate(
                0.25, [cell] { cell->setSwipeOffset(0); }, finish);
        else
            finish(true);
    }
    if (auto delegate = tableDelegate())
        delegate->didEndEditingRowAtIndexPath(*this, path);
}

void TableView::handleSwipePan() {
    auto state = swipePan_->state();
    // An open row takes precedence; otherwise it is the row that shouldBegin picked.
    std::optional<IndexPath> path = swiped_ ? swiped_ : swipeCandidate_;
    if (!path)
        return;
    auto cell = cellForRowAtIndexPath(*path);
    if (!cell)
        return;
    if (state == GestureState::Began) {
        // The offset is read before showSwipeActions, which slides the cell fully open. For a
        // newly opened row it is then set back to 0, so the buttons exist but the row still
        // follows the finger from its closed place.
        swipeStartOffset_ = cell->swipeOffset();
        if (!swiped_) {
            showSwipeActions(*path, false);
            cell->setSwipeOffset(0);
        }
    }
    double total = 0;
    for (auto& v : cell->swipeActionViews())
        total += v->frame().width();
    // Movement to the left is negative, so it adds to the offset: from 0, a movement of -60 gives
    // 60; from 164, one of 40 gives 124. The row is not pulled past its closed place.
    double offset = std::max(0.0, swipeStartOffset_ - swipePan_->translation().x);
    if (state == GestureState::Began || state == GestureState::Changed) {
        cell->setSwipeOffset(offset);
        return;
    }
    swipeCandidate_.reset();
    // Open when pulled past half the buttons or flicked left; close otherwise.
    bool open = state == GestureState::Ended && (offset > total / 2 || swipePan_->velocity().x < -500) &&
                swipePan_->velocity().x < 500;
    // With buttons 164 wide, more than 82 opens the row unless the finger leaves to the right at
    // 500 or faster. A pan that was cancelled always closes it.
    if (open) {
        swiped_ = *path;
        if (View::areAnimationsEnabled())
            View::animate(0.2, [cell, total] { cell->setSwipeOffset(total); });
        else
            cell->setSwipeOffset(total);
    } else {
        // hideSwipeActions does nothing unless a row is marked as open, so it is marked first;
        // that also gets the buttons removed and the delegate told.
        swiped_ = *path;
        hideSwipeActions(true);
    }
}

// ---- Section index

void TableView::reloadSectionIndexTitles() {
    updateIndex();
}

// Shows or hides the index strip according to the data source's titles and the number of rows. The
// layout must be up to date, as the total is read from it.
void TableView::updateIndex() {
    auto source = dataSource();
    std::vector<std::string> titles =
        source ? source->sectionIndexTitlesForTableView(*this) : std::vector<std::string>{};
    bool show = !titles.empty() && layout_.totalRows() >= indexMinimumRows_;
    if (!show) {
        // The view is kept for the next time it is needed.
        if (index_)
            index_->removeFromSuperview();
        return;
    }
    if (!index_)
        index_ = std::make_shared<TableIndexView>(*this);
    index_->setTitles(std::move(titles));
    if (!index_->superviewPointer())
        addSubview(index_);
    Rect visible = bounds();
    index_->setFrame({visible.maxX() - IndexWidth, visible.minY() + contentInset().top, IndexWidth,
                      visible.height() - contentInset().top - contentInset().bottom});
}

// The argument counts index titles, not sections. The data source turns a title into a section, as
// a list may have fewer titles than sections; an answer out of range leaves the table where it is.
void TableView::scrollToSectionIndex(int index) {
    auto source = dataSource();
    if (!source || !index_ || index < 0 || index >= static_cast<int>(index_->titles().size()))
        return;
    const std::string& title = index_->titles()[index];
    // The search entry belongs to no section and goes to the very top.
    if (title == TableViewIndexSearch) {
        setContentOffset({contentOffset().x, minimumContentOffset().y});
        return;
    }
    int section = source->sectionForSectionIndexTitle(*this, title, index);
    if (section < 0 || section >= layout_.numberOfSections())
        return;
    // The inset is taken off so that the section starts below any bar: a section at 900 with an
    // inset of 64 scrolls to 836.
    double y = layout_.sectionSpan(section).y - contentInset().top;
    setContentOffset({contentOffset().x, std::clamp(y, minimumContentOffset().y, maximumContentOffset().y)});
}

// The strip keeps a plain reference to its table, so it must not be used after the table has gone.
TableIndexView::TableIndexView(TableView& table) : table_(table) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    setAccessibilityLabel("Table index");
}

// Equal titles cause no redraw, which matters because each reload and update passes them again.
void TableIndexView::setTitles(std::vector<std::string> titles) {
    if (titles == titles_)
        return;
    titles_ = std::move(titles);
    setNeedsDisplay();
}

// Finds the title under a point by the same spacing that drawRect uses; the two must change
// together. With 26 titles in 400, 14 each take 364 and leave 18 above, so y = 50 gives floor(32 /
// 14) = 2. Points above or below the titles give the first or last one, and -1 means there are
// none.
int TableIndexView::entryAt(Point point) const {
    if (titles_.empty())
        return -1;
    Rect b = bounds();
    double entry = std::min(b.height() / titles_.size(), 14.0);
    double top = (b.height() - entry * titles_.size()) / 2;
    int i = static_cast<int>(std::floor((point.y - top) / entry));
    return std::clamp(i, 0, static_cast<int>(titles_.size()) - 1);
}

void TableIndexView::drawRect(gfx::Context& context, const Rect&) {
    Rect b = bounds();
    std::optional<Color> background = tracking_ && table_.sectionIndexTrackingBackgroundColor
                                          ? table_.sectionIndexTrackingBackgroundColor
                                          : table_.sectionIndexBackgroundColor;
    if (background) {
        context.setFillColor(*background);
        context.fillRect(b);
    }
    if (titles_.empty())
        return;
    // Titles are 14 apart at most and centred as a block; when they do not fit, they share the
    // height, so 26 titles in 260 get 10 each.
    double entry = std::min(b.height() / titles_.size(), 14.0);
    double top = (b.height() - entry * titles_.size()) / 2;
    Color color = table_.sectionIndexColor ? *table_.sectionIndexColor : tintColor();
    context.setFillColor(color);
    gfx::Font font = gfx::Font::boldSystem(11);
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        std::string title = titles_[i] == TableViewIndexSearch ? "⌕" : titles_[i];
        context.drawText(title, Rect{0, top + i * entry, b.width(), entry}, font, gfx::LineBreakMode::Clip,
                         gfx::TextAlignment::Center);
    }
}

void TableIndexView::track(const Touches& touches) {
    if (touches.empty())
        return;
    int entry = entryAt(touches.front()->locationInView(this));
    // Scrolls only when the finger reaches another entry, not at each small movement within one.
    if (entry != last_) {
        last_ = entry;
        table_.scrollToSectionIndex(entry);
    }
}

void TableIndexView::touchesBegan(const Touches& touches, const Event&) {
    tracking_ = true;
    // Forgetting the last entry makes a new touch scroll even on the title where the previous one
    // ended, as the table may have been scrolled since.
    last_ = -1;
    setNeedsDisplay();
    track(touches);
}
void TableIndexView::touchesMoved(const Touches& touches, const Event&) {
    track(touches);
}
void TableIndexView::touchesEnded(const Touches&, const Event&) {
    // The redraw takes away the background that shows only while a finger is on the strip.
    tracking_ = false;
    setNeedsDisplay();
}
void TableIndexView::touchesCancelled(const Touches&, const Event&) {
    tracking_ = false;
    setNeedsDisplay();
}

} // namespace ui
