// A row of a table: text, detail, image, accessory and background views in one of the standard styles,
// selection and highlighting, editing controls and the actions revealed by a swipe.
#pragma once

#include "Platform/UI/EdgeInsets.h"
#include "Platform/UI/Forward.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

namespace ui {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType {
    None,
    DisclosureIndicator,
    DetailDisclosureButton,
    Checkmark,
    DetailButton
};
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                           std::string reuseIdentifier = {});

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called before a dequeued cell is handed out again.
    virtual void prepareForReuse();

    View& contentView() { return *contentView_; }
    Label& textLabel() { return *textLabel_; }
    // Null in the default style.
    Label* detailTextLabel() { return detailTextLabel_.get(); }
    ImageView& imageView() { return *imageView_; }

    ViewPtr backgroundView() const { return backgroundView_; }
    void setBackgroundView(ViewPtr view);
    ViewPtr selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(ViewPtr view);

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    ViewPtr accessoryView() const { return accessoryView_; }
    void setAccessoryView(ViewPtr view);
    TableViewCellAccessoryType editingAccessoryType = TableViewCellAccessoryType::None;
    // Told when the detail button of the accessory is tapped.
    std::function<void(TableViewCell&)> onAccessoryButton;

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    int indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(int level);
    double indentationWidth() const { return indentationWidth_; }
    void setIndentationWidth(double width);

    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated = false);
    TableViewCellEditingStyle editingStyle() const { return editingStyle_; }
    void setEditingStyle(TableViewCellEditingStyle style);
    bool showsReorderControl = false;
    bool shouldIndentWhileEditing = true;

    // The separator line at the bottom, set by the table.
    void setSeparator(bool shown, Color color, EdgeInsets inset);
    EdgeInsets separatorInset() const { return separatorInset_; }

    // How far the content is slid left to reveal swipe actions.
    double swipeOffset() const { return swipeOffset_; }
    void setSwipeOffset(double offset);
    // The action buttons behind the content while swiped; set by the table.
    void setSwipeActionViews(std::vector<ViewPtr> views);
    const std::vector<ViewPtr>& swipeActionViews() const { return swipeViews_; }

    void layoutSubviews() override;
    void drawRect(gfx::Context& context, const Rect& rect) override;
    std::string className() const override { return "TableViewCell"; }

private:
    void updateSelectionViews();
    void rebuildAccessory();

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    ViewPtr contentView_;
    std::shared_ptr<Label> textLabel_, detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    ViewPtr backgroundView_, selectedBackgroundView_, defaultSelectedBackground_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    ViewPtr accessoryView_, builtAccessory_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    bool selected_ = false, highlighted_ = false, editing_ = false;
    TableViewCellEditingStyle editingStyle_ = TableViewCellEditingStyle::Delete;
    int indentationLevel_ = 0;
    double indentationWidth_ = 10;
    bool separator_ = true;
    Color separatorColor_ = Color::rgb(0.78, 0.78, 0.8);
    EdgeInsets separatorInset_{0, 15, 0, 0};
    double swipeOffset_ = 0;
    std::vector<ViewPtr> swipeViews_;
    ViewPtr editingControl_;
};

} // namespace ui
