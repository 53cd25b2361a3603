/*
 * Combines a text field and a cancel button in one bar and turns their events into calls on a
 * weakly held delegate. Edits arrive through the field's editing-changed target, while the begin,
 * end, replace and return callbacks come through the private TextFieldDelegate overrides. When no
 * delegate is alive, the yes-or-no questions are answered yes. The bar registers itself with the
 * field during layout, so those callbacks need a bar that is owned by a shared pointer and has
 * been laid out.
 */
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/SearchBar.h"

#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Path.h"

namespace ui {

SearchBar::SearchBar(const Rect& frame) : View(frame) {
    setAutoresizingMask(Autoresizing::FlexibleWidth);
    field_ = std::make_shared<TextField>();
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setBackgroundColor(Color::white());
    field_->layer().setCornerRadius(5);
    field_->setFont(gfx::Font::system(14));
    field_->clearButtonMode = TextFieldViewMode::WhileEditing;
    field_->traits.returnKeyType = ReturnKeyType::Search;
    field_->setPlaceholder("Search");
    auto magnifier = std::make_shared<Label>(Rect{0, 0, 26, 28});
    magnifier->setText("⌕");
    magnifier->setTextAlignment(gfx::TextAlignment::Center);
    magnifier->setTextColor(Color::rgb(0.56, 0.56, 0.58));
    field_->setLeftView(magnifier);
    field_->leftViewMode = TextFieldViewMode::Always;
    // The closure captures the bar as a plain pointer: the bar owns the field, so a shared pointer
    // here would close an ownership cycle.
    field_->addTarget(
        this,
        [this](Control&) {
            if (auto d = delegate_.lock())
                d->textDidChange(*this, field_->text());
        },
        ControlEventEditingChanged);
    addSubview(field_);
    cancel_ = Button::make(ButtonType::System);
    cancel_->setTitle("Cancel");
    cancel_->titleLabel().setFont(gfx::Font::system(17));
    cancel_->setHidden(true);
    cancel_->addTarget(
        this,
        [this](Control&) {
            if (auto d = delegate_.lock())
                d->searchBarCancelButtonClicked(*this);
        },
        ControlEventTouchUpInside);
    addSubview(cancel_);
}

SearchBar::~SearchBar() = default;

// The delegate hears of text set by program too, and gets it as read back from the field.
void SearchBar::setText(std::string text) {
    field_->setText(std::move(text));
    if (auto d = delegate_.lock())
        d->textDidChange(*this, field_->text());
}

void SearchBar::setShowsCancelButton(bool shows, bool animated) {
    if (showsCancel_ == shows)
        return;
    showsCancel_ = shows;
    cancel_->setHidden(!shows);
    // The layout has to run inside the block for the new frames to be animated; setNeedsLayout
    // alone would leave it to a later pass, after the block has returned.
    if (animated && View::areAnimationsEnabled())
        View::animate(0.25, [this] {
            setNeedsLayout();
            layoutIfNeeded();
        });
    else
        setNeedsLayout();
}

void SearchBar::setBarTintColor(std::optional<Color> color) {
    barTint_ = color;
    setNeedsDisplay();
}

void SearchBar::layoutSubviews() {
    View::layoutSubviews();
    // The field reports to the bar; made here because the bar's owner must exist first.
    if (!selfAsDelegate_) {
        if (auto self = weak_from_this().lock()) {
            // Shares the bar's reference count but points at its TextFieldDelegate base, so the
            // field's weak pointer expires together with the bar.
            selfAsDelegate_ = std::shared_ptr<TextFieldDelegate>(self, static_cast<TextFieldDelegate*>(this));
            field_->setDelegate(std::weak_ptr<TextFieldDelegate>(selfAsDelegate_));
            // Keeping this pointer would make the bar own itself and never be destroyed. As it is
            // empty again, each layout registers the bar anew.
            selfAsDelegate_.reset();
        }
    }
    Rect b = bounds();
    double right = b.width() - 8;
    // In a bar 320 wide with a button 60 wide, the button starts at 252, right becomes 244 and the
    // field is 236 wide; without the button the field is 304 wide.
    if (showsCancel_) {
        Size s = cancel_->sizeThatFits({});
        cancel_->setFrame({b.width() - 8 - s.width, (b.height() - 30) / 2, s.width, 30});
        right = cancel_->frame().x() - 8;
    }
    field_->setFrame({8, (b.height() - 28) / 2, right - 8, 28});
}

void SearchBar::drawRect(gfx::Context& context, const Rect&) {
    context.setFillColor(barTint_ ? *barTint_ : Color::rgb(0.79, 0.79, 0.81));
    context.fillRect(bounds());
}

bool SearchBar::textFieldShouldBeginEditing(TextField&) {
    auto d = delegate_.lock();
    return !d || d->searchBarShouldBeginEditing(*this);
}
void SearchBar::textFieldDidBeginEditing(TextField&) {
    if (auto d = delegate_.lock())
        d->searchBarTextDidBeginEditing(*this);
}
bool SearchBar::textFieldShouldEndEditing(TextField&) {
    auto d = delegate_.lock();
    return !d || d->searchBarShouldEndEditing(*this);
}
void SearchBar::textFieldDidEndEditing(TextField&) {
    if (auto d = delegate_.lock())
        d->searchBarTextDidEndEditing(*this);
}
bool SearchBar::shouldChangeCharactersInRange(TextField&, TextRange range, const std::string& replacement) {
    auto d = delegate_.lock();
    return !d || d->shouldChangeTextInRange(*this, range, replacement);
}
// The answer is yes with or without a delegate; the search call is only a notice.
bool SearchBar::textFieldShouldReturn(TextField&) {
    if (auto d = delegate_.lock())
        d->searchBarSearchButtonClicked(*this);
    return true;
}

} // namespace ui
