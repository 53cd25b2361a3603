// Form cells: an editable value placed exactly where the cell style's label would be, as a one-line text
// field (with an optional "required" marker) or as a multi-line text view with a placeholder.
#pragma once

#include "Platform/UI/TableViewCell.h"

#include <memory>

class HVPlaceHolderTextView;
namespace ui {
class TextField;
}

class HVTableViewTextFieldCell : public ui::TableViewCell {
public:
    explicit HVTableViewTextFieldCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                      std::string reuseIdentifier = {});
    std::shared_ptr<ui::TextField> textField() const { return textField_.lock(); }
    double margin() const { return margin_; }
    void setMargin(double margin) {
        margin_ = margin;
        setNeedsLayout();
    }
    bool isRequired() const { return required_; }
    // A "required" marker at the field's right end, shown while the field is not being edited.
    void setRequired(bool required);

    void layoutSubviews() override;
    std::string className() const override { return "HVTableViewTextFieldCell"; }

private:
    std::weak_ptr<ui::TextField> textField_;
    bool required_ = false;
    double margin_ = 14;
};

class HVTableViewTextViewCell : public ui::TableViewCell {
public:
    explicit HVTableViewTextViewCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                     std::string reuseIdentifier = {});
    std::shared_ptr<HVPlaceHolderTextView> textView() const { return textView_.lock(); }

    // The text is editable exactly while the cell is editing.
    void setEditing(bool editing, bool animated = false) override;
    void layoutSubviews() override;
    std::string className() const override { return "HVTableViewTextViewCell"; }

private:
    std::weak_ptr<HVPlaceHolderTextView> textView_;
};
