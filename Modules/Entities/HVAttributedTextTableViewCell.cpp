/*
 * Shows a piece of rich text in a table row by wrapping a read-only text view that fills the row
 * beside a left margin. HTML is rendered to attributed text, handed to the text view and kept in
 * the cell, because a layout pass at another width has to lay the same text out again. What the
 * text view reports comes back through the delegate methods, which store the detail in the cell
 * and then post a notification. The last reported selection is one value shared by all cells.
 */
#include "Modules/Entities/HVAttributedTextTableViewCell.h"

#include "Base/UI/TroviTextView.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/HTMLRenderer.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/TableView.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The last selection any cell reported: a second cell selecting the same range tells nobody.
gfx::Range& sharedLastSelection() {
    // One mutable range for all cells, returned by reference so that callers can assign to it. It
    // starts as a default range, so a first report of that same range posts nothing.
    static gfx::Range range;
    return range;
}

} // namespace

HVAttributedTextTableViewCell::HVAttributedTextTableViewCell(ui::TableViewCellStyle style,
                                                             std::string reuseIdentifier)
    : HVTableViewCell(style, std::move(reuseIdentifier)) {
    textLabel().setHidden(true);
    // The detail label can be null, unlike the other two built-in views, which are used unchecked.
    if (auto* detail = detailTextLabel())
        detail->setHidden(true);
    imageView().setHidden(true);
    // The starting width assumes a row of 320: with the margin of 7 the text gets 313.
    // layoutSubviews() replaces both the width and the height of 50 with the real ones.
    attributedTextView_ = std::make_shared<TroviTextView>(gfx::Rect{horizontalMargin_, 0, 320 - horizontalMargin_, 50});
    attributedTextView_->setEditable(false);
    attributedTextView_->setScrollEnabled(false);
    attributedTextView_->setUserInteractionEnabled(false);
    // The text's own height is set by the text view; the row's height only changes the frame around it.
    attributedTextView_->textContentView()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    contentView().addSubview(attributedTextView_);
}

// Called from the setters and deselect() rather than the constructor, since weak_from_this()
// yields nothing until a shared pointer owns the cell. An unowned cell leaves the flag false, so a
// later call tries again; once connected, further calls return at once.
void HVAttributedTextTableViewCell::connectDelegate() {
    if (delegateConnected_)
        return;
    // A cell made only to measure a row (not owned by a pointer) hears nothing.
    auto self = std::static_pointer_cast<HVAttributedTextTableViewCell>(weak_from_this().lock());
    if (!self)
        return;
    delegateConnected_ = true;
    attributedTextView_->setDelegate(std::shared_ptr<TroviTextViewDelegate>(self, self.get()));
}

void HVAttributedTextTableViewCell::setAttributedText(const gfx::AttributedString& text) {
    connectDelegate();
    attributedText_ = text;
    attributedTextView_->setAttributedString(text);
    setNeedsLayout();
}

void HVAttributedTextTableViewCell::setAttributedText(const gfx::AttributedString& text,
                                                     std::shared_ptr<const TroviLaidOutText>& kept) {
    connectDelegate();
    attributedText_ = text;
    // A refused or absent kept form falls through to a fresh layout, whose result replaces it for
    // the caller. attributedText_ is stored in both cases because layoutSubviews() needs it when
    // the width changes.
    if (!attributedTextView_->showLaidOutText(kept)) {
        attributedTextView_->setAttributedString(text);
        kept = attributedTextView_->laidOutText();
    }
    setNeedsLayout();
}

void HVAttributedTextTableViewCell::setHTMLString(const std::string& html) {
    // A new cell also has hash 0, so giving it an empty text renders nothing, while an empty text
    // after a real one does clear the row.
    std::uint64_t hash = html.empty() ? 0 : std::hash<std::string>{}(html);
    if (hash == HTMLHash_)
        return;
    HTMLHash_ = hash;
    HTMLString_ = html;
    setAttributedText(ui::attributedStringFromHTML(html));
}

// The table is not consulted: the height is that of the text as laid out now, so the text view
// must have its final width before the answer fits the row.
double HVAttributedTextTableViewCell::requiredRowHeightInTableView(const ui::TableView*) const {
    return attributedTextView_->contentSize().height;
}

void HVAttributedTextTableViewCell::layoutSubviews() {
    HVTableViewCell::layoutSubviews();
    // A content view 320 wide with a margin of 7 gives 313; one narrower than the margin gives 0
    // instead of a negative width.
    double width = std::ceil(std::max(0.0, contentView().bounds().width() - horizontalMargin_));
    gfx::Rect frame = attributedTextView_->frame();
    if (frame.width() != width) {
        // The text is laid out again at the new width, so that what is drawn and hit lines up with it.
        attributedTextView_->setFrame({frame.x(), frame.y(), width, frame.height()});
        attributedTextView_->setAttributedString(attributedText_);
    }
    // Measured only after the new layout above, since a narrower text wraps into more lines. The
    // height is rounded up so that a fraction of a point does not cut the last line.
    gfx::Rect target{std::floor(horizontalMargin_), 0, width, std::ceil(requiredRowHeightInTableView(nullptr))};
    if (target != attributedTextView_->frame())
        attributedTextView_->setFrame(target);
}

void HVAttributedTextTableViewCell::willMoveToSuperview(ui::View* newSuperview) {
    // Null, as on removal from a table, fails the cast and leaves the background alone.
    if (auto* table = dynamic_cast<ui::TableView*>(newSuperview);
        table && table->style() == ui::TableViewStyle::Grouped)
        attributedTextView_->setBackgroundColor(gfx::Color::clear());
    HVTableViewCell::willMoveToSuperview(newSuperview);
}

void HVAttributedTextTableViewCell::deselect() {
    // Connecting first lets the cell hear this change even if no text was set since it became
    // owned.
    connectDelegate();
    attributedTextView_->setSelectedTextRange(std::nullopt);
}

void HVAttributedTextTableViewCell::deselectSilently() {
    attributedTextView_->setSelectedTextRange(std::nullopt, false);
}

gfx::Range HVAttributedTextTableViewCell::lastReportedSelection() {
    return sharedLastSelection();
}

void HVAttributedTextTableViewCell::resetLastReportedSelection() {
    sharedLastSelection() = {};
}

unsigned HVAttributedTextTableViewCell::answeredCallbacks() const {
    // One bit for each of the three delegate methods below; keep the two in step.
    return DidChangeSelection | DidSelectURL | DidSelectBackgroundColor;
}

void HVAttributedTextTableViewCell::troviTextViewDidChangeSelection(TroviTextView& view) {
    gfx::Range range = view.selectedRange();
    if (range == sharedLastSelection())
        return;
    // Stored before posting, so an observer that calls lastReportedSelection() gets the new range,
    // and a nested report of the same range stops at the test above.
    sharedLastSelection() = range;
    fnd::NotificationCenter::defaultCenter().post(HVAttributedTextTableViewCellSelectionChangedNotification, this);
}

void HVAttributedTextTableViewCell::didSelectBackgroundColor(TroviTextView&, const gfx::Color&, gfx::Range range) {
    // Set before posting: the notification carries only the cell, and observers read the range
    // from it.
    tapRange_ = range;
    fnd::NotificationCenter::defaultCenter().post(HVAttributedTextTableViewCellTapNotification, this);
}

void HVAttributedTextTableViewCell::didSelectURL(TroviTextView&, const std::string& url) {
    selectedURL_ = url;
    fnd::NotificationCenter::defaultCenter().post(HVAttributedTextTableViewCellSelectURLNotification, this);
}
