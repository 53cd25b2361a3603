/*
 * Puts a text view under a cancel and a confirm button and hands the outcome to the delegate. The
 * setters fill text_, maxCharCount_ and rightButtonTitle_ before viewDidLoad reads them; from then
 * on the text view holds the draft, and text_ keeps the starting text until done() copies the edit
 * back. Loading, appearing and typing all end in updateCharCount, so the title, its colour and the
 * button change together. Layout and the keyboard handlers size the editor through textFrame.
 */
#include "Modules/Accounts/HVTextEditViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/Utf16.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"

HVTextEditViewController::HVTextEditViewController() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Observed from construction, so a notification can come before the view exists; the handlers
    // check for that. The callbacks hold a plain this and must not outlive the screen, hence the
    // tokens kept as members.
    keyboardWillShow_ = center.addObserver(ui::KeyboardWillShowNotification, nullptr,
                                           [this](const fnd::Notification& n) { keyboardWillShow(n); });
    keyboardWillHide_ = center.addObserver(ui::KeyboardWillHideNotification, nullptr,
                                           [this](const fnd::Notification& n) { keyboardWillHide(n); });
}

HVTextEditViewController::~HVTextEditViewController() = default;

void HVTextEditViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    // The buttons belong to the screen's own navigation item, so a strong capture in their
    // handlers would keep the screen alive. Each tap locks the weak pointer instead and does
    // nothing once the screen has gone.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::dynamic_pointer_cast<HVTextEditViewController>(weak.lock()); };
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(ui::BarButtonSystemItem::Cancel, [self](ui::BarButtonItem&) {
        if (auto screen = self())
            screen->cancel();
    }));
    auto confirm = [self](ui::BarButtonItem&) {
        if (auto screen = self())
            screen->done();
    };
    // The title is read once, here; setRightButtonTitle has no effect on the button afterwards.
    doneButton_ = rightButtonTitle_.empty()
                      ? ui::BarButtonItem::make(ui::BarButtonSystemItem::Done, confirm)
                      : ui::BarButtonItem::make(rightButtonTitle_, ui::BarButtonItemStyle::Bordered, confirm);
    navigationItem().setRightBarButtonItem(doneButton_);

    auto main = mainView();
    auto content = main ? main->contentView() : view();
    auto editor = std::make_shared<ui::TextView>(content->bounds());
    editor->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    editor->setDelegate(fnd::sharedSelf(this));
    editor->setFont(gfx::Font::named("HelveticaNeue", 12).value_or(gfx::Font::system(12)));
    editor->setText(text_);
    content->addSubview(editor);
    // The view tree owns the editor and this member only watches it, so every user of textView()
    // tests for null.
    textView_ = editor;
    // Comes last because it reads textView_ and sets doneButton_: a proposed text already over the
    // limit starts with the button disabled.
    updateCharCount();
}

void HVTextEditViewController::viewWillAppear(bool animated) {
    HVViewController::viewWillAppear(animated);
    // The bar that holds the composer shows the count's colour.
    updateCharCount();
}

void HVTextEditViewController::viewDidAppear(bool animated) {
    HVViewController::viewDidAppear(animated);
    // The keyboard opens at once.
    if (auto editor = textView())
        editor->becomeFirstResponder();
}

void HVTextEditViewController::viewWillDisappear(bool animated) {
    HVViewController::viewWillDisappear(animated);
    // The keyboard goes with the composer.
    if (auto editor = textView())
        editor->resignFirstResponder();
}

// Works in the content view's coordinates, and keyboardTop must be given in them too. With bounds
// 480 high from 0, a top inset of 64 and a keyboard top of 264, the frame starts at 64 and is 200
// high; the bottom inset counts only without a keyboard. A keyboard top above the inset gives
// height 0, never a negative one, and an unloaded view gives an empty rectangle.
gfx::Rect HVTextEditViewController::textFrame(std::optional<double> keyboardTop) const {
    auto main = mainView();
    auto content = main ? main->contentView() : viewIfLoaded();
    if (!content)
        return {};
    auto insets = optimalContentInsets(*this);
    gfx::Rect b = content->bounds();
    double top = b.y() + insets.top;
    double bottom = keyboardTop ? *keyboardTop : b.maxY() - insets.bottom;
    return {b.x(), top, b.width(), std::max(0.0, bottom - top)};
}

void HVTextEditViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    if (auto editor = textView())
        editor->setFrame(textFrame(std::nullopt));
}

void HVTextEditViewController::keyboardWillShow(const fnd::Notification& notification) {
    auto editor = textView();
    auto main = mainView();
    auto content = main ? main->contentView() : viewIfLoaded();
    // Keyboard notifications are broadcast, so one may concern another screen; without a window
    // there is nothing to resize.
    if (!editor || !content || !content->window())
        return;
    gfx::Rect keyboard = content->convertRectFrom(ui::keyboardEndFrame(notification), nullptr);
    gfx::Rect frame = textFrame(keyboard.minY());
    // Taking the duration and options from the notification moves the editor in step with the
    // keyboard.
    ui::View::animate(ui::keyboardAnimationDuration(notification), 0,
                      ui::keyboardAnimationOptions(notification),
                      [editor, frame] { editor->setFrame(frame); });
}

void HVTextEditViewController::keyboardWillHide(const fnd::Notification& notification) {
    auto editor = textView();
    if (!editor || !editor->window())
        return;
    gfx::Rect frame = textFrame(std::nullopt);
    ui::View::animate(ui::keyboardAnimationDuration(notification), 0,
                      ui::keyboardAnimationOptions(notification),
                      [editor, frame] { editor->setFrame(frame); });
}

void HVTextEditViewController::textViewDidChange(ui::TextView&) {
    updateCharCount();
}

// With a limit of 0 the title, the colour and the button are left alone. With 140, a text of 140
// units keeps the button enabled and 141 disables it; a character outside the basic plane, such as
// most emoji, counts as two.
void HVTextEditViewController::updateCharCount() {
    if (maxCharCount_ == 0)
        return;
    auto editor = textView();
    // Until the editor exists the proposed text is counted.
    const std::uint64_t length = fnd::utf16Length(editor ? editor->text() : text_);
    setTitle(std::to_string(length));
    const bool over = length > maxCharCount_;
    if (doneButton_)
        doneButton_->setEnabled(!over);
    // The platform's standard red.
    gfx::Color colour = gfx::Color::rgb(1, 59.0 / 255, 48.0 / 255, 1);
    if (!over) {
        auto scheme = design();
        // Within the limit the design's header text colour applies, or white when there is no
        // design or it names no colour.
        colour = scheme && !scheme->headerTxtColor().empty() ? color(scheme->headerTxtColor()) : gfx::Color::white();
    }
    if (auto* navigation = navigationController())
        navigation->navigationBar().setTitleTextAttributes({{gfx::attr::ForegroundColor, colour}});
}

// text_ is not touched, so the edits are dropped and text() still gives the proposed message.
void HVTextEditViewController::cancel() {
    if (auto listener = delegate.lock())
        listener->textEditViewControllerCanceled(*this);
    goBack();
}

// Stores the edit before calling the delegate, so text() and the argument agree. No length is
// checked here; the limit rests on the button that updateCharCount disables.
void HVTextEditViewController::done() {
    if (auto editor = textView())
        text_ = editor->text();
    if (auto listener = delegate.lock())
        listener->didValidateText(*this, text_);
    goBack();
}
