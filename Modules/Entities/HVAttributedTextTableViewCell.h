// A row of rich text (HTML rendered into attributed text) in an entity screen: a read-only rich text view as
// high as its text, whose selections, taps on highlighted passages and link taps go out as notifications
// with the cell as sender. Touches are off until a screen turns them on.
#pragma once

#include "Base/UI/HVTableViewCell.h"
#include "Base/UI/TroviTextViewDelegate.h"
#include "Platform/Graphics/AttributedString.h"

#include <cstdint>
#include <memory>
#include <string>

class TroviTextView;
struct TroviLaidOutText;
namespace ui {
class TableView;
}

// The notifications, each posted with the cell as sender and no user information.
inline constexpr const char* HVAttributedTextTableViewCellSelectionChangedNotification =
    "HVAttributedTextTableViewCellSelectionChangedNotification";
inline constexpr const char* HVAttributedTextTableViewCellTapNotification =
    "HVAttributedTextTableViewCellTapNotification";
inline constexpr const char* HVAttributedTextTableViewCellSelectURLNotification =
    "HVAttributedTextTableViewCellSelectURLNotification";

class HVAttributedTextTableViewCell : public HVTableViewCell, public TroviTextViewDelegate {
public:
    explicit HVAttributedTextTableViewCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                           std::string reuseIdentifier = {});

    const std::shared_ptr<TroviTextView>& attributedTextView() const { return attributedTextView_; }
    const gfx::AttributedString& attributedText() const { return attributedText_; }
    // Shows the text and lays the cell out again.
    void setAttributedText(const gfx::AttributedString& text);
    // The same for a text whose laid-out form `kept` holds: taken back when it was laid out at this cell's
    // width, else the text is laid out and `kept` holds the new form. A row shown again shapes nothing.
    void setAttributedText(const gfx::AttributedString& text, std::shared_ptr<const TroviLaidOutText>& kept);
    const std::string& HTMLString() const { return HTMLString_; }
    std::uint64_t HTMLHash() const { return HTMLHash_; }
    // Renders the HTML, unless it is the HTML shown already (same hash); an empty text counts as hash 0.
    void setHTMLString(const std::string& html);
    double horizontalMargin() const { return horizontalMargin_; }
    void setHorizontalMargin(double margin) { horizontalMargin_ = margin; }
    // The highlighted passage and the link tapped last.
    gfx::Range tapRange() const { return tapRange_; }
    const std::string& selectedURL() const { return selectedURL_; }

    // The height of the laid-out text.
    double requiredRowHeightInTableView(const ui::TableView* table) const;

    // Clears the selection, telling this cell as the text view's delegate; or without telling.
    void deselect();
    void deselectSilently();

    // The range last reported as a selection by any cell, shared by all of them; tests put it back.
    static gfx::Range lastReportedSelection();
    static void resetLastReportedSelection();

    void layoutSubviews() override;
    void willMoveToSuperview(ui::View* newSuperview) override;
    std::string className() const override { return "HVAttributedTextTableViewCell"; }

    unsigned answeredCallbacks() const override;
    void troviTextViewDidChangeSelection(TroviTextView& view) override;
    void didSelectBackgroundColor(TroviTextView& view, const gfx::Color& color, gfx::Range range) override;
    void didSelectURL(TroviTextView& view, const std::string& url) override;

private:
    // The text view hears its delegate only once the cell is owned.
    void connectDelegate();

    std::shared_ptr<TroviTextView> attributedTextView_;
    gfx::AttributedString attributedText_;
    std::string HTMLString_;
    std::uint64_t HTMLHash_ = 0;
    double horizontalMargin_ = 7;
    gfx::Range tapRange_;
    std::string selectedURL_;
    bool delegateConnected_ = false;
};
