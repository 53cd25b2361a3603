// One tag of a tag list: a small bordered box with a text, an optional short type label, a button over the
// whole box that takes its touches, and a delete button shown in editing mode.
#pragma once

#include "Platform/Graphics/Font.h"
#include "Platform/UI/View.h"

#include <memory>
#include <string>

class HVFieldNote;
namespace ui {
class Button;
class Label;
} // namespace ui

class JqTagView : public ui::View {
public:
    static std::shared_ptr<JqTagView> make();
    JqTagView();

    ui::Label& label() const { return *label_; }
    ui::Label& typeLabel() const { return *typeLabel_; }
    ui::Button& button() const { return *button_; }
    ui::Button& deleteButton() const { return *deleteButton_; }

    // Editing shows the delete button in place of the type label.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing);

    // Sets the texts, fonts and frames: the tag is one line tall, its texts cut with an ellipsis to fit the
    // width it may use; without a type the delete button sits at the tag's left edge.
    void updateWithString(const std::string& text, const std::string& type, const gfx::Font& font,
                          const gfx::Font& typeFont, double constrainedToWidth, double padding,
                          double verticalPadding, double minimumWidth);
    void setLabelText(const std::string& text);
    void setTypeLabelText(const std::string& text);

    // The annotation the tag shows, held weakly (its owner keeps it alive); none for a tag of a string.
    std::shared_ptr<HVFieldNote> fieldNote() const { return fieldNote_.lock(); }
    void setFieldNote(const std::shared_ptr<HVFieldNote>& note) { fieldNote_ = note; }

    std::string text() const override;
    std::string className() const override { return "JqTagView"; }

private:
    std::shared_ptr<ui::Label> label_, typeLabel_;
    std::shared_ptr<ui::Button> button_, deleteButton_;
    std::weak_ptr<HVFieldNote> fieldNote_;
    bool editing_ = false;
};
