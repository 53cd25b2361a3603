/*
 * Builds and lays out two kinds of modal dialog, a centred alert and a sheet that sits at the
 * bottom of the screen or beside a rectangle. Showing one creates its buttons, puts the view in an
 * overlay window of its own and lays it out at once. Each button carries its index into the shared
 * title list, and a tap goes through buttonTapped to the delegate and the dismiss callback. The
 * button views must therefore stay in the same order as the titles, whatever order they are drawn
 * in.
 */
#include "Platform/UI/AlertView.h"

#include "Platform/Foundation/Utf8.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Window.h"

#include <cmath>

namespace ui {

namespace {

constexpr double AlertWidth = 270;
constexpr double ButtonHeight = 44;
constexpr double AlertScreenMargin = 10;
const Color Dim = Color::rgb(0, 0, 0, 0.4);
const Color Separator = Color::rgb(0.8, 0.8, 0.82);

// The window itself is clear, so the screen below shows through the dialog's own half-transparent
// dimming.
std::shared_ptr<Window> makeOverlayWindow() {
    auto window = std::make_shared<Window>(Screen::main().bounds());
    window->setWindowLevel(Window::LevelAlert);
    window->setBackgroundColor(std::nullopt);
    window->setOpaque(false);
    return window;
}

std::shared_ptr<Button> makeButton(const std::string& title, bool bold, bool destructive, Color tint) {
    auto button = Button::make(ButtonType::System);
    button->setTitle(title);
    button->setTitleColor(destructive ? Color::rgb(1, 0.23, 0.19) : tint);
    button->titleLabel().setFont(bold ? gfx::Font::boldSystem(17) : gfx::Font::system(17));
    button->setBackgroundColor(Color::white());
    return button;
}

} // namespace

// ---- AlertView

AlertView::AlertView(std::string title, std::string message, std::string cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : ButtonDialog(Screen::main().bounds()), title_(std::move(title)),
      message_(fnd::shortenedUtf8(message, maxMessageBytes)) {
    setBackgroundColor(Dim);
    setOpaque(false);
    // In an alert, cancel takes index 0 and the others follow: cancel "No" with "Yes" and "Later"
    // gives 0, 1 and 2. Without a cancel title the index stays -1 and the others start at 0.
    if (!cancelButtonTitle.empty()) {
        cancelIndex_ = 0;
        buttonTitles_.push_back(std::move(cancelButtonTitle));
    }
    for (auto& t : otherButtonTitles)
        buttonTitles_.push_back(std::move(t));
    setAccessibilityLabel(title_);
}

AlertView::~AlertView() = default;

void AlertView::setTitle(std::string title) {
    title_ = std::move(title);
    setAccessibilityLabel(title_);
    if (visible_)
        rebuild();
}

void AlertView::setMessage(std::string message) {
    message_ = fnd::shortenedUtf8(message, maxMessageBytes);
    if (visible_)
        rebuild();
}

// Every call makes new fields, so text typed under the previous style is gone, even when the style
// is the same.
void AlertView::setAlertViewStyle(AlertViewStyle style) {
    style_ = style;
    fields_.clear();
    auto add = [this](bool secure, std::string placeholder) {
        auto field = std::make_shared<TextField>(Rect{0, 0, AlertWidth - 30, 26});
        field->setBorderStyle(TextBorderStyle::Line);
        field->setSecureTextEntry(secure);
        field->setPlaceholder(std::move(placeholder));
        field->setFont(gfx::Font::system(13));
        fields_.push_back(field);
    };
    switch (style) {
    case AlertViewStyle::Default:
        break;
    case AlertViewStyle::SecureTextInput:
        add(true, "");
        break;
    case AlertViewStyle::PlainTextInput:
        add(false, "");
        break;
    case AlertViewStyle::LoginAndPasswordInput:
        add(false, "Login");
        add(true, "Password");
        break;
    }
    if (visible_)
        rebuild();
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(int index) const {
    return index >= 0 && index < static_cast<int>(fields_.size()) ? fields_[index] : nullptr;
}

void AlertView::buttonsChanged() {
    if (visible_)
        rebuild();
}

// Runs while the alert is still in its window, so the fields give up the keyboard focus before
// they are taken off the screen.
void AlertView::willDismiss() {
    for (auto& field : fields_)
        field->resignFirstResponder();
}

// Throws away the box with its labels and buttons and makes them anew from the stored titles and
// texts. The text fields are moved over as they are, so what the user typed survives a change of
// title or buttons.
void AlertView::rebuild() {
    if (box_)
        box_->removeFromSuperview();
    buttons_.clear();
    box_ = std::make_shared<View>(Rect{0, 0, AlertWidth, 100});
    box_->setBackgroundColor(Color::rgb(0.97, 0.97, 0.97));
    box_->layer().setCornerRadius(7);
    box_->setClipsToBounds(true);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(gfx::Font::boldSystem(17));
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(title_);
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setFont(gfx::Font::system(13));
    messageLabel_->setTextAlignment(gfx::TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setText(message_);
    box_->addSubview(titleLabel_);
    box_->addSubview(messageLabel_);
    for (auto& field : fields_)
        box_->addSubview(field);
    // The buttons live inside this view, so their actions hold it weakly to avoid a cycle.
    std::weak_ptr<View> weak = weak_from_this();
    for (int i = 0; i < numberOfButtons(); ++i) {
        // Cancel is bold only when there is another button to set it apart from.
        auto button =
            makeButton(buttonTitles_[i], i == cancelIndex_ && numberOfButtons() > 1, false, tintColor());
        button->addTarget(
            this,
            [weak, i](Control&) {
                if (auto self = std::static_pointer_cast<AlertView>(weak.lock()))
                    self->buttonTapped(i);
            },
            ControlEventTouchUpInside);
        // With text fields, the delegate decides whether the first button that is not cancel can
        // be tapped. It is asked here, at each rebuild; without a delegate the button is enabled.
        if (i == firstOtherButtonIndex() && !fields_.empty()) {
            auto d = delegate_.lock();
            button->setEnabled(!d || d->alertViewShouldEnableFirstOtherButton(*this));
        }
        buttons_.push_back(button);
        box_->addSubview(button);
    }
    addSubview(box_);
    setNeedsLayout();
}

// Stacks title, message, fields and buttons downwards with y as the running height, then centres
// the box with that height. An empty title or message takes no room.
void AlertView::layoutSubviews() {
    View::layoutSubviews();
    if (!box_)
        return;
    Rect b = bounds();
    double y = 19;
    double inner = AlertWidth - 32;
    if (!title_.empty()) {
        Size s = titleLabel_->sizeThatFits({inner, 0});
        titleLabel_->setFrame({16, y, inner, s.height});
        y += s.height + 4;
    }
    if (!message_.empty()) {
        Size s = messageLabel_->sizeThatFits({inner, 0});
        // The buttons stay on the screen: a message taller than the room left shows its first lines.
        const double below = 15 + (fields_.empty() ? 0 : 26.0 * double(fields_.size()) + 15) +
                             (buttons_.size() == 2 ? 1 : double(buttons_.size())) * (ButtonHeight + 0.5);
        // On a screen 568 points high, with no title or fields and one button, y is 19 and below
        // is 59.5, which leaves 568 - 20 - 19 - 59.5 = 469.5 points for the message. Two buttons
        // count as one row because they share it.
        const double room = b.height() - 2 * AlertScreenMargin - y - below;
        const double lineHeight = messageLabel_->font().lineHeight();
        if (s.height > room && lineHeight > 0) {
            // At least one line is kept even when the room is zero or negative, because a line
            // count of 0 is what rebuild sets for no limit.
            messageLabel_->setNumberOfLines(std::max(1, int(room / lineHeight)));
            s = messageLabel_->sizeThatFits({inner, 0});
        }
        messageLabel_->setFrame({16, y, inner, s.height});
        y += s.height;
    }
    y += 15;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->setFrame({15, y, AlertWidth - 30, 26});
        // Fields touch each other and the 15-point gap comes after the last: two of them take 26 +
        // 41 = 67 points.
        y += 26 + (i + 1 < fields_.size() ? 0 : 15);
    }
    // Two buttons sit side by side, cancel on the left; more stack, cancel last.
    if (buttons_.size() == 2) {
        // Any cancel index other than 1, including -1 for none, leaves button 0 on the left.
        int left = cancelIndex_ == 1 ? 1 : 0;
        buttons_[left]->setFrame({0, y + 0.5, AlertWidth / 2 - 0.25, ButtonHeight});
        // Each half is 134.75 points wide and the right one starts at 135.25, so a half-point line
        // stays open between them.
        buttons_[1 - left]->setFrame({AlertWidth / 2 + 0.25, y + 0.5, AlertWidth / 2 - 0.25, ButtonHeight});
        y += ButtonHeight + 0.5;
    } else {
        // The order of drawing differs from the order of indexes: with three buttons and cancel at
        // 0, the rows from the top are 1, 2, 0.
        std::vector<int> order;
        for (int i = 0; i < static_cast<int>(buttons_.size()); ++i)
            if (i != cancelIndex_)
                order.push_back(i);
        // setCancelButtonIndex accepts any number, so the index is checked before it is used.
        if (cancelIndex_ >= 0 && cancelIndex_ < static_cast<int>(buttons_.size()))
            order.push_back(cancelIndex_);
        for (int i : order) {
            buttons_[i]->setFrame({0, y + 0.5, AlertWidth, ButtonHeight});
            y += ButtonHeight + 0.5;
        }
    }
    box_->setBackgroundColor(buttons_.empty() ? Color::rgb(0.97, 0.97, 0.97) : Separator);
    // The box's own background shows through the half-point gaps as separator lines; its text area is
    // painted over by a plain band.
    box_->setFrame(
        {std::round((b.width() - AlertWidth) / 2), std::round((b.height() - y) / 2), AlertWidth, y});
    // Layout can run many times on one box, so the band is looked for by its identifier and added
    // once. It goes in at 0 to lie behind the labels and fields.
    if (box_->subviews().empty() || box_->subviews().front()->accessibilityIdentifier() != "alert.band") {
        auto band = std::make_shared<View>();
        band->setAccessibilityIdentifier("alert.band");
        band->setBackgroundColor(Color::rgb(0.97, 0.97, 0.97));
        box_->insertSubview(band, 0);
    }
    double bandHeight = buttons_.empty() ? y : buttons_.front()->frame().y() - 0.5;
    // The topmost button is not always the first: a stacked cancel has index 0 but sits lowest.
    // The smallest top is taken, and the band ends half a point above it.
    for (auto& button : buttons_)
        bandHeight = std::min(bandHeight, button->frame().y() - 0.5);
    box_->subviews().front()->setFrame({0, 0, AlertWidth, bandHeight});
}

void AlertView::show() {
    if (visible_)
        return;
    // Built before visible_ is set, so title or button changes made earlier need no rebuild of
    // their own. Focus goes to the first field last, once the window is key and the layout is
    // done.
    rebuild();
    window_ = makeOverlayWindow();
    setFrame(window_->bounds());
    window_->addSubview(shared_from_this());
    window_->makeKeyAndVisible();
    visible_ = true;
    layoutIfNeeded();
    if (!fields_.empty())
        fields_.front()->becomeFirstResponder();
}

// ---- ActionSheet

ActionSheet::ActionSheet(std::string title, std::string cancelButtonTitle, std::string destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : ButtonDialog(Screen::main().bounds()), title_(std::move(title)) {
    setBackgroundColor(Dim);
    setOpaque(false);
    if (!destructiveButtonTitle.empty()) {
        destructiveIndex_ = 0;
        buttonTitles_.push_back(std::move(destructiveButtonTitle));
    }
    for (auto& t : otherButtonTitles)
        buttonTitles_.push_back(std::move(t));
    // In a sheet, cancel comes last: a destructive title and two others take 0, 1 and 2, and
    // cancel gets 3.
    if (!cancelButtonTitle.empty()) {
        cancelIndex_ = static_cast<int>(buttonTitles_.size());
        buttonTitles_.push_back(std::move(cancelButtonTitle));
    }
}

ActionSheet::~ActionSheet() = default;

// The view passed in is not used; the sheet covers the main screen in its own window.
void ActionSheet::showInView(View&) {
    present(std::nullopt);
}

void ActionSheet::showFromRect(const Rect& rect, View& view, bool) {
    if (Screen::main().idiom() == Idiom::Pad)
        present(view.convertRectTo(rect, nullptr));
    else
        present(std::nullopt);
}

void ActionSheet::showFromBarButtonItem(View& barView, bool animated) {
    showFromRect(barView.bounds(), barView, animated);
}

// Rebuilds the panel from the titles at each showing, so buttons added beforehand appear. A call
// while the sheet is visible does nothing, and the anchor it was first shown with stays.
void ActionSheet::present(std::optional<Rect> anchor) {
    if (visible_)
        return;
    anchor_ = anchor;
    // A sheet shown as a popover has no cancel button: tapping outside cancels.
    if (panel_)
        panel_->removeFromSuperview();
    buttons_.clear();
    panel_ = std::make_shared<View>();
    panel_->setBackgroundColor(std::nullopt);
    panel_->setOpaque(false);
    if (!title_.empty()) {
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->setText(title_);
        titleLabel_->setFont(gfx::Font::system(13));
        titleLabel_->setTextColor(Color::rgb(0.45, 0.45, 0.47));
        titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
        titleLabel_->setNumberOfLines(0);
        titleLabel_->setBackgroundColor(Color::rgb(0.97, 0.97, 0.97));
        panel_->addSubview(titleLabel_);
    }
    std::weak_ptr<View> weak = weak_from_this();
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto button = makeButton(buttonTitles_[i], i == cancelIndex_, i == destructiveIndex_, tintColor());
        button->addTarget(
            this,
            [weak, i](Control&) {
                if (auto self = std::static_pointer_cast<ActionSheet>(weak.lock()))
                    self->buttonTapped(i);
            },
            ControlEventTouchUpInside);
        // Hidden rather than left out, so that buttons_[i] still belongs to buttonTitles_[i].
        button->setHidden(anchor_ && i == cancelIndex_);
        buttons_.push_back(button);
        panel_->addSubview(button);
    }
    addSubview(panel_);
    window_ = makeOverlayWindow();
    setFrame(window_->bounds());
    window_->addSubview(shared_from_this());
    window_->makeKeyAndVisible();
    visible_ = true;
    setNeedsLayout();
    layoutIfNeeded();
}

void ActionSheet::layoutSubviews() {
    View::layoutSubviews();
    if (!panel_)
        return;
    Rect b = bounds();
    double width = anchor_ ? 300 : b.width() - 16;
    double y = 0;
    if (titleLabel_) {
        Size s = titleLabel_->sizeThatFits({width - 32, 0});
        titleLabel_->setFrame({0, 0, width, s.height + 26});
        // The extra half point leaves a thin gap under the title, like the 57.5 step between
        // buttons 57 points high.
        y = s.height + 26.5;
    }
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelIndex_)
            continue;
        buttons_[i]->setFrame({0, y, width, 57});
        y += 57.5;
    }
    // Adds to the half point already left, so cancel stands 8 points apart. With no title and two
    // other buttons, those sit at 0 and 57.5, cancel at 122.5, and the panel is 179.5 high.
    if (cancelIndex_ >= 0 && !anchor_) {
        y += 7.5;
        buttons_[cancelIndex_]->setFrame({0, y, width, 57});
        y += 57;
    }
    Rect panel;
    if (anchor_) {
        // Centred on the anchor but kept 8 points from both sides: on a screen 768 wide, an anchor
        // centred at 700 asks for x = 550 and gets 460. The clamp needs a screen at least 316
        // points wide.
        double x = std::clamp(anchor_->midX() - width / 2, 8.0, b.width() - width - 8);
        double top = anchor_->maxY() + 8;
        // When the panel would run past the bottom it goes above the anchor instead, though not
        // higher than 8 points from the top.
        if (top + y > b.height())
            top = std::max(8.0, anchor_->minY() - 8 - y);
        panel = {x, top, width, y};
    } else {
        panel = {8, b.height() - y - 8, width, y};
    }
    panel_->setFrame(panel);
}

} // namespace ui
