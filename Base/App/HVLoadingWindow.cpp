/*
 * Puts up a window above the others with a veil and a centred panel of spinner, text, progress bar
 * and buttons. The view tree owns the views; the members hold weak references, so each method
 * locks what it needs and does nothing with what is gone. The button setters change a button and
 * mark the window for layout; the window then asks the panel for its size, centres it and has it
 * place its rows from top to bottom. Windows are made through create(), because build() binds weak
 * references to the window and so needs a shared owner.
 */
#include "Base/App/HVLoadingWindow.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Label.h"

#include <cmath>

namespace {

constexpr double Margin = 8;
constexpr double ProgressHeight = 10;

// Rounds outwards to whole points so that nothing is cut off: x 10.4 with width 20.3 ends at 30.7,
// which gives x 10 and width 21.
ui::Rect integral(const ui::Rect& rect) {
    double x = std::floor(rect.x()), y = std::floor(rect.y());
    return {x, y, std::ceil(rect.maxX()) - x, std::ceil(rect.maxY()) - y};
}

// The button starts hidden and gets its size from its title here; the panel's layout later moves
// it but keeps that size. setCancellable() and setSkippable() bring the two buttons up.
std::shared_ptr<ui::Button> makeButton(const std::string& title) {
    auto button = ui::Button::make(ui::ButtonType::RoundedRect);
    button->setTitle(title);
    button->sizeToFit();
    button->setAutoresizingMask(ui::Autoresizing::FlexibleBottomMargin);
    button->setHidden(true);
    return button;
}

} // namespace

HVLoadingView::HVLoadingView(const ui::Rect& frame) : ui::View(frame) {
    auto activity = ui::View::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::WhiteLarge);
    activity->sizeToFit();
    activity->setAutoresizingMask(ui::Autoresizing::FlexibleBottomMargin);
    addSubview(activity);
    // The member is weak, so the view has to be in the tree before the local reference goes.
    activity_ = activity;

    auto label = ui::View::make<ui::Label>();
    label->setTextColor(ui::Color::white());
    label->setBackgroundColor(std::nullopt);
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setNumberOfLines(2);
    // With an ascender of 16 and a descender of -4 a line is 20 high and the label 40. This height
    // stays whatever the text, since layoutSubviews() reuses the label's size.
    double lineHeight = label->font().ascender() - label->font().descender();
    label->setFrame({Margin, activity->frame().maxY() + Margin, frame.width() - 2 * Margin, 2 * lineHeight});
    label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleBottomMargin);
    addSubview(label);
    label_ = label;

    auto progress = ui::View::make<ui::ProgressView>(ui::ProgressView::Style::Default);
    progress->setFrame({Margin, label->frame().maxY() + Margin, frame.width() - 2 * Margin, ProgressHeight});
    progress->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleBottomMargin);
    // The bar stays hidden until setProgress() gets a value in range, but its height counts in the
    // panel's size all the same.
    progress->setHidden(true);
    addSubview(progress);
    progress_ = progress;

    auto cancel = makeButton(fnd::localizedString("global_cancel"));
    addSubview(cancel);
    cancel_ = cancel;
    auto skip = makeButton(fnd::localizedString("global_load_res_later"));
    addSubview(skip);
    skip_ = skip;
}

// Must agree with the rows that layoutSubviews() places. The buttons share one row, so the taller
// visible one counts: a 30 point button adds 38, and with both hidden the row adds nothing.
ui::Size HVLoadingView::sizeThatFits(ui::Size size) const {
    auto activity = activity_.lock();
    auto label = label_.lock();
    double buttons = 0;
    for (const auto& weak : {cancel_, skip_})
        if (auto button = weak.lock(); button && !button->isHidden())
            buttons = std::max(buttons, button->bounds().height() + Margin);
    // The 32 is four margins of 8, above the spinner, the label, the bar and the button row, so it
    // has to change together with Margin. A spinner of 37 and a label of 40 without buttons make
    // 37 + 40 + 10 + 32 + 8 = 127.
    double height = (activity ? activity->bounds().height() : 0) + (label ? label->bounds().height() : 0) +
                    ProgressHeight + 32 + buttons + Margin;
    return {size.width - 20, height};
}

// Each row starts from the frame of the row above it, so the order of these steps matters.
void HVLoadingView::layoutSubviews() {
    auto activity = activity_.lock();
    auto label = label_.lock();
    auto progress = progress_.lock();
    auto cancel = cancel_.lock();
    auto skip = skip_.lock();
    if (!activity || !label || !progress || !cancel || !skip)
        return;
    const double width = bounds().width();
    const double middle = std::floor(width / 2);
    ui::Size a = activity->bounds().size;
    activity->setFrame(integral({width / 2 - a.width / 2, Margin, a.width, a.height}));
    ui::Size l = label->bounds().size;
    label->setFrame(
        integral({width / 2 - l.width / 2, activity->frame().maxY() + Margin, l.width, l.height}));
    progress->setFrame({Margin, label->frame().maxY() + Margin, width - 2 * Margin, ProgressHeight});
    const double top = progress->frame().maxY() + Margin;
    ui::Rect c = cancel->frame(), s = skip->frame();
    // Two buttons stand 8 points either side of the middle: in a panel 300 wide, a cancel button
    // of 80 starts at 150 - 8 - 80 = 62 and skip at 158. A single button is centred.
    if (!cancel->isHidden() && !skip->isHidden()) {
        cancel->setFrame({middle - Margin - c.width(), top, c.width(), c.height()});
        skip->setFrame({middle + Margin, top, s.width(), s.height()});
    } else if (!cancel->isHidden()) {
        cancel->setFrame({std::floor(middle - c.width() / 2), top, c.width(), c.height()});
    } else if (!skip->isHidden()) {
        skip->setFrame({std::floor(middle - s.width() / 2), top, s.width(), s.height()});
    }
}

std::shared_ptr<HVLoadingWindow> HVLoadingWindow::create(const ui::Rect& frame) {
    auto window = std::make_shared<HVLoadingWindow>(frame);
    window->build();
    return window;
}

HVLoadingWindow::HVLoadingWindow(const ui::Rect& frame) : ui::Window(frame) {
    setWindowLevel(ui::Window::LevelAlert);
    setBackgroundColor(std::nullopt);
    setHidden(true);
}

// A zero id means that build() has registered no observer.
HVLoadingWindow::~HVLoadingWindow() {
    if (screenObserver_)
        ui::Screen::main().removeChangeObserver(screenObserver_);
}

void HVLoadingWindow::install() {
    // The factory reads the screen's bounds at the moment a window is asked for, so a window made
    // after a rotation starts with the current size.
    HVLoadingWindowInterface::setFactory([]() -> std::shared_ptr<HVLoadingWindowInterface> {
        return HVLoadingWindow::create(ui::Screen::main().bounds());
    });
}

void HVLoadingWindow::build() {
    auto veil = ui::View::make(bounds());
    veil->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    veil->setBackgroundColor(ui::Color::rgb(1, 1, 1, 0.3));
    veil->setAccessibilityIdentifier("HVLoadingWindow.veil");
    addSubview(veil);
    veil_ = veil;

    auto panel = ui::View::make<HVLoadingView>(veil->bounds());
    panel->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin |
                               ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
    panel->setBackgroundColor(ui::Color::rgb(0.1, 0.1, 0.1, 0.9));
    panel->layer().setCornerRadius(8);
    ui::Size size = panel->sizeThatFits(veil->bounds().size);
    panel->setFrame(integral({(veil->bounds().width() - size.width) / 2,
                              (veil->bounds().height() - size.height) / 2, size.width, size.height}));
    veil->addSubview(panel);
    panel_ = panel;

    // The window owns the buttons through its views, so their actions refer back to it weakly; a
    // strong reference would keep the window alive for good.
    panel->cancelButton()->addTarget(
        this, fnd::bindWeak(this, [](HVLoadingWindow& window, ui::Control&) { window.cancel(); }),
        ui::ControlEventTouchUpInside);
    panel->skipButton()->addTarget(
        this, fnd::bindWeak(this, [](HVLoadingWindow& window, ui::Control&) { window.skip(); }),
        ui::ControlEventTouchUpInside);

    didChangeStatusBarFrame();
    screenObserver_ =
        ui::Screen::main().addChangeObserver(fnd::bindWeak(this, &HVLoadingWindow::didChangeStatusBarFrame));
}

void HVLoadingWindow::didChangeStatusBarFrame() {
    // Our windows already follow the screen's orientation, so the veil stays upright over the whole window.
    setFrame(ui::Screen::main().bounds());
    if (auto veil = veil_.lock())
        veil->setFrame(bounds());
    setNeedsLayout();
}

// Runs after a button was shown or hidden as well as after a rotation, so the panel's size is
// asked for anew. A panel of 300 by 127 in a veil of 320 by 480 lands at x 10 and y 176, rounded
// down from 176.5.
void HVLoadingWindow::layoutSubviews() {
    auto veil = veil_.lock();
    auto panel = panel_.lock();
    if (!veil || !panel)
        return;
    ui::Size size = panel->sizeThatFits(veil->bounds().size);
    float x = static_cast<float>((veil->bounds().width() - size.width) / 2);
    float y = static_cast<float>((veil->bounds().height() - size.height) / 2);
    panel->setFrame({std::floor(x), std::floor(y), size.width, size.height});
    // The frame can come out unchanged, as when a second button of equal height appears, yet the
    // buttons must still move.
    panel->setNeedsLayout();
}

void HVLoadingWindow::setCancellable(bool cancellable) {
    if (auto panel = panel_.lock())
        panel->cancelButton()->setHidden(!cancellable);
    setNeedsLayout();
}

void HVLoadingWindow::setSkippable(bool skippable) {
    if (auto panel = panel_.lock())
        panel->skipButton()->setHidden(!skippable);
    setNeedsLayout();
}

// A value outside 0 to 1, such as -1, hides the bar and leaves its last value alone. No new layout
// is needed, because the bar's space is kept while it is hidden.
void HVLoadingWindow::setProgress(double progress) {
    auto panel = panel_.lock();
    if (!panel)
        return;
    bool shown = progress >= 0 && progress <= 1;
    if (shown)
        panel->progressView()->setProgress(progress);
    panel->progressView()->setHidden(!shown);
}

void HVLoadingWindow::setText(const std::string& text) {
    if (auto panel = panel_.lock())
        panel->label()->setText(text);
}

void HVLoadingWindow::showAnimated(bool animated) {
    auto veil = veil_.lock();
    if (auto panel = panel_.lock())
        panel->activityIndicatorView()->startAnimating();
    makeKeyAndVisible();
    if (!veil)
        return;
    if (animated) {
        veil->setAlpha(0);
        ui::View::animate(0.2, 0, 0, [veil] { veil->setAlpha(1); });
    } else {
        // An earlier animated hide leaves the veil at alpha 0, so showing without animation has to
        // set it back.
        veil->setAlpha(1);
    }
}

// Without animation the window is hidden at once; otherwise it is hidden when the 0.2 second fade
// of the veil ends.
void HVLoadingWindow::hideAnimated(bool animated) {
    if (auto panel = panel_.lock())
        panel->activityIndicatorView()->stopAnimating();
    auto veil = veil_.lock();
    if (!animated || !veil) {
        setHidden(true);
        return;
    }
    // The window keeps itself alive until the fade is over.
    auto self = fnd::sharedSelf(this);
    ui::View::animate(
        0.2, 0, 0, [veil] { veil->setAlpha(0); }, [self](bool) { self->setHidden(true); });
}
