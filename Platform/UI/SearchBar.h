// A search bar: a rounded text field with a magnifier and placeholder, an optional cancel button, and the
// delegate callbacks of a search as the user types.
#pragma once

#include "Platform/UI/Forward.h"
#include "Platform/UI/TextField.h"

namespace ui {

class SearchBar;

// Each callback has a default body, so an implementer overrides just the ones it needs; the three
// that ask a question say yes by default.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual bool searchBarShouldEndEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    // Sent for the user's edits and also from SearchBar::setText.
    virtual void textDidChange(SearchBar&, const std::string& text) { (void)text; }
    virtual bool shouldChangeTextInRange(SearchBar&, TextRange range, const std::string& replacement) {
        (void)range;
        (void)replacement;
        return true;
    }
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

// Private inheritance keeps the field's callbacks out of the bar's public interface; only the
// bar's own members can convert it to a TextFieldDelegate.
class SearchBar : public View, private TextFieldDelegate {
public:
    explicit SearchBar(const Rect& frame = {0, 0, 320, 44});
    ~SearchBar() override;

    // Held weakly, so the caller must keep the delegate alive; once it is gone, the notices stop.
    void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { delegate_ = std::move(delegate); }
    // The field holds the only copy of the text, so edits made on it directly show up here.
    std::string text() const override { return field_->text(); }
    void setText(std::string text);
    const std::string& placeholder() const { return field_->placeholder(); }
    void setPlaceholder(std::string placeholder) { field_->setPlaceholder(std::move(placeholder)); }
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool shows, bool animated = false);
    std::optional<Color> barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> color);

    // The reference is good only while the bar lives. A delegate set directly on the field is
    // replaced by the bar at its next layout.
    TextField& searchField() { return *field_; }
    Button& cancelButton() { return *cancel_; }
    // Focus belongs to the field; the bar passes the requests and the question on to it.
    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }
    bool isFirstResponder() const override { return field_->isFirstResponder(); }

    // Keeps a positive width and takes 320 otherwise, ignoring the height asked for: {0, 100}
    // gives {320, 44}.
    Size sizeThatFits(Size size) const override { return {size.width > 0 ? size.width : 320, 44}; }
    void layoutSubviews() override;
    void drawRect(gfx::Context& context, const Rect& rect) override;
    std::string className() const override { return "SearchBar"; }

private:
    bool textFieldShouldBeginEditing(TextField&) override;
    void textFieldDidBeginEditing(TextField&) override;
    bool textFieldShouldEndEditing(TextField&) override;
    void textFieldDidEndEditing(TextField&) override;
    bool shouldChangeCharactersInRange(TextField&, TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(TextField&) override;

    std::weak_ptr<SearchBarDelegate> delegate_;
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    bool showsCancel_ = false;
    // Empty means that drawRect fills with its default grey.
    std::optional<Color> barTint_;
    // The field's delegate is this bar; it holds it weakly through this alias of the bar's owner.
    std::shared_ptr<TextFieldDelegate> selfAsDelegate_;
};

} // namespace ui
