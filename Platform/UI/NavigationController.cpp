/*
 * Keeps a stack of screens and shows the top one between a navigation bar and a toolbar. A push or
 * pop changes stack_ first and then hands both screens to transition(), which places the views,
 * reports appearance and animates; the drag from the left edge runs the other way and shortens
 * stack_ only once its animation has ended. transitioning_ is the shared gate: while it is set,
 * pushes and pops wait in queued_, and layout leaves the screens' frames to the animation. The end
 * of each transition clears it and calls runQueued().
 */
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/Foundation/Weak.h"

#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"

#include <algorithm>

namespace ui {

NavigationController::NavigationController() = default;

NavigationController::NavigationController(const std::shared_ptr<ViewController>& root) {
    if (root) {
        addChildViewController(root);
        stack_.push_back(root);
    }
}

// The bars must exist before the top screen is placed, because contentFrame() reads their frames
// and the screen's view is inserted below bar_. Only the top screen's view is asked for here;
// those underneath wait until a pop uncovers them.
void NavigationController::loadView() {
    // The root screen was adopted in the constructor, before this controller had an owner to point back to.
    for (auto& screen : stack_)
        if (screen->parent_.expired())
            screen->parent_ = weak_from_this();
    ViewController::loadView();
    auto v = view();
    bar_ = std::make_shared<NavigationBar>(Rect{0, 0, v->bounds().width(), NavigationBar::Height});
    // popViewController would queue a pop during a transition, so the check here drops the tap
    // instead: a quick second tap on the back button doesn't pop a second screen.
    bar_->onBack = [this] {
        if (!transitioning_)
            popViewController(true);
    };
    toolbar_ = std::make_shared<Toolbar>(
        Rect{0, v->bounds().height() - Toolbar::Height, v->bounds().width(), Toolbar::Height});
    toolbar_->setHidden(toolbarHidden_);
    v->addSubview(bar_);
    v->addSubview(toolbar_);
    if (auto top = topViewController()) {
        auto topView = top->view();
        topView->setFrame(contentFrame());
        v->insertSubviewBelow(topView, bar_.get());
    }
    updateBar();
    addGestureRecognizer(*v, interactivePopGestureRecognizer());
}

// bar_ is created in loadView, so the view is asked for before the pointer is dereferenced.
NavigationBar& NavigationController::navigationBar() {
    view();
    return *bar_;
}

Toolbar& NavigationController::toolbar() {
    view();
    return *toolbar_;
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto presented = presentedViewController())
        return presented;
    return topViewController();
}

// An opaque bar takes its room away from the screens, while a translucent one lets them run
// beneath it. In a 320 by 480 view with an opaque bar ending at 64 and an opaque toolbar starting
// at 436, the result is {0, 64, 320, 372}; with both translucent it is the full bounds. The height
// is kept from going negative in a very small view.
Rect NavigationController::contentFrame() const {
    Rect b = viewIfLoaded() ? viewIfLoaded()->bounds() : Screen::main().bounds();
    double top = 0;
    if (!barHidden_ && bar_ && !bar_->isTranslucent())
        top = bar_->frame().maxY();
    double bottom = b.height();
    if (!toolbarHidden_ && toolbar_ && !toolbar_->isTranslucent())
        bottom = toolbar_->frame().y();
    return {0, top, b.width(), std::max(0.0, bottom - top)};
}

namespace {

// How far the status bar reaches into the view: all of it for a view at the top of the screen, none for one
// placed lower (a panel beside others, a popover).
double statusBarOverlap(const View& view) {
    double statusBar = Screen::main().statusBarHeight();
    if (!view.window())
        return statusBar;
    double top = view.convertPointTo({0, 0}, nullptr).y;
    // With a status bar of 20, a view whose top is at 0 gets 20, one at 12 gets 8, and one at 100
    // gets 0.
    return std::clamp(statusBar - top, 0.0, statusBar);
}

} // namespace

// A hidden bar is parked just outside the view, the navigation bar at -44 and the toolbar at the
// bottom edge, so that changing a flag and calling this inside an animation slides the bar. Both
// bars are made together in loadView, so testing bar_ covers toolbar_ too.
void NavigationController::layoutBars() {
    auto v = viewIfLoaded();
    if (!v || !bar_)
        return;
    Rect b = v->bounds();
    double statusBar = statusBarOverlap(*v);
    bar_->setFrame({0, barHidden_ ? -NavigationBar::Height : statusBar, b.width(), NavigationBar::Height});
    toolbar_->setFrame(
        {0, toolbarHidden_ ? b.height() : b.height() - Toolbar::Height, b.width(), Toolbar::Height});
}

void NavigationController::viewWillLayoutSubviews() {
    ViewController::viewWillLayoutSubviews();
    // The bars go first, since contentFrame() below is worked out from their frames.
    layoutBars();
    auto own = viewIfLoaded();
    double statusBar = own ? statusBarOverlap(*own) : Screen::main().statusBarHeight();
    double top = barHidden_ ? statusBar : statusBar + NavigationBar::Height;
    double bottom = toolbarHidden_ ? 0 : Toolbar::Height;
    Rect content = contentFrame();
    for (auto& screen : stack_) {
        auto v = screen->viewIfLoaded();
        if (!v || !v->superviewPointer())
            continue;
        // The top guide is the part of the screen still covered by the bars. With a status bar of
        // 20 and the navigation bar shown, top is 64: under a translucent bar the content starts
        // at 0 and the guide is 64, under an opaque one the content starts at 64 and the guide is
        // 0.
        screen->setLayoutGuides(std::max(0.0, top - content.y()), bottom);
        // During a transition the frames belong to the animation or the finger; setting them here
        // would make the screens jump to their resting place.
        if (!transitioning_)
            screen->setViewFrame(content);
    }
}

// The bar receives pointers to the screens' own navigation items, not copies, so this has to run
// again after stack_ changes. An empty stack clears both bars.
void NavigationController::updateBar() {
    if (!bar_)
        return;
    std::vector<NavigationItem*> items;
    for (auto& screen : stack_)
        items.push_back(&screen->navigationItem());
    bar_->setItems(items);
    auto top = topViewController();
    toolbar_->setItems(top ? top->toolbarItems() : std::vector<BarButtonItemPtr>{});
}

void NavigationController::navigationItemChanged(ViewController&) {
    updateBar();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    setBarHidden(bar_, barHidden_, hidden, animated);
}

void NavigationController::setToolbarHidden(bool hidden, bool animated) {
    setBarHidden(toolbar_, toolbarHidden_, hidden, animated);
}

// A bar shows before it slides in and hides once it has slid out.
void NavigationController::setBarHidden(const std::shared_ptr<View>& bar, bool& flag, bool hidden,
                                        bool animated) {
    if (flag == hidden)
        return;
    // flag refers to barHidden_ or toolbarHidden_, which layoutBars() reads, so it has to change
    // before apply runs. Before the view is loaded there is no bar, and recording the flag is all
    // that happens.
    flag = hidden;
    if (!bar)
        return;
    if (!hidden)
        bar->setHidden(false);
    // Laying out at once, inside the animation block, makes the screens' frames and guides move
    // together with the bar.
    auto apply = [this] {
        layoutBars();
        if (auto v = viewIfLoaded())
            v->setNeedsLayout(), v->layoutIfNeeded();
    };
    auto done = [weak = std::weak_ptr(bar), hidden](bool) {
        if (auto b = weak.lock(); b && hidden)
            b->setHidden(true);
    };
    if (animated && View::areAnimationsEnabled())
        View::animate(0.25, apply, done);
    else
        apply(), done(true);
}

void NavigationController::runQueued() {
    if (transitioning_ || queued_.empty())
        return;
    // The request leaves the queue before it runs, because an unanimated transition finishes
    // inside next() and calls runQueued() again; a request still at the front would then run
    // twice.
    auto next = std::move(queued_.front());
    queued_.erase(queued_.begin());
    next();
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& screen, bool animated) {
    if (!screen)
        return;
    if (transitioning_) {
        queued_.push_back([weak = fnd::weakSelf(this), screen, animated] {
            if (auto self = weak.lock())
                self->pushViewController(screen, animated);
        });
        return;
    }
    // Tested after the queue check, so a waiting push is compared with the stack as it stands when
    // it finally runs. A screen can be in the stack only once.
    if (std::find(stack_.begin(), stack_.end(), screen) != stack_.end())
        return;
    auto from = topViewController();
    addChildViewController(screen);
    stack_.push_back(screen);
    transition(from, screen, true, animated, {});
}

// The root is never popped. The result is also null when the pop had to be queued, since
// popToViewController then returns nothing.
std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    if (stack_.size() < 2)
        return nullptr;
    auto popped = popToViewController(stack_[stack_.size() - 2].get(), animated);
    return popped.empty() ? nullptr : popped.back();
}

// With A, B, C, D in the stack, popping to B removes C and D and animates from D straight to B. A
// screen that isn't in the stack, or is already on top, changes nothing.
std::vector<std::shared_ptr<ViewController>>
NavigationController::popToViewController(const ViewController* screen, bool animated) {
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](const auto& s) { return s.get() == screen; });
    if (it == stack_.end() || it + 1 == stack_.end())
        return {};
    if (transitioning_) {
        // The pops wait for the running transition; what they will pop is not known yet.
        queued_.push_back([weak = fnd::weakSelf(this), screen, animated] {
            if (auto self = weak.lock())
                self->popToViewController(screen, animated);
        });
        return {};
    }
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
    auto from = stack_.back();
    stack_.erase(it + 1, stack_.end());
    // The flag and the "will move" call come before the transition, so they are in place when the
    // outgoing screen is told it is disappearing. The actual removal from the parent waits for
    // finishMoves.
    for (auto& r : removed) {
        r->movingFromParent_ = true;
        r->willMoveToParentViewController(nullptr);
    }
    transition(from, stack_.back(), false, animated, removed);
    return removed;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    if (stack_.empty())
        return {};
    return popToViewController(stack_.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> screens,
                                              bool animated) {
    std::erase(screens, nullptr);
    auto from = topViewController();
    std::vector<std::shared_ptr<ViewController>> removed;
    for (auto& old : stack_)
        if (std::find(screens.begin(), screens.end(), old) == screens.end()) {
            old->willMoveToParentViewController(nullptr);
            removed.push_back(old);
        }
    // Worked out while stack_ still holds the old screens. Going from A, B to A, C counts as a
    // push because C is new; going from A, B to A counts as a pop.
    bool push = !screens.empty() && std::find(stack_.begin(), stack_.end(), screens.back()) == stack_.end();
    for (auto& screen : screens)
        if (screen->parentViewController().get() != this)
            addChildViewController(screen);
    stack_ = std::move(screens);
    auto to = topViewController();
    // The same screen stays on top, so no view moves: the dropped screens leave at once and only
    // the bars need refreshing.
    if (from == to) {
        for (auto& r : removed)
            r->removeFromParentViewController();
        updateBar();
        return;
    }
    transition(from, to, push, animated, removed);
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool push, bool animated,
                                      std::vector<std::shared_ptr<ViewController>> removed) {
    auto finishMoves = [this, push, to, removed] {
        for (auto& r : removed)
            r->removeFromParentViewController();
        if (push && to)
            to->didMoveToParentViewController(this);
    };
    // Without a loaded view there is nothing to show, so only the parent changes are completed;
    // neither delegate is called.
    if (!isViewLoaded()) {
        finishMoves();
        return;
    }
    auto self = fnd::sharedSelf(this);
    auto container = view();
    const bool visible = isVisible();
    animated = animated && visible && View::areAnimationsEnabled() && from && to;
    if (to && willShowViewController)
        willShowViewController(*this, *to, animated);
    Rect content = contentFrame();
    if (to) {
        auto toView = to->view();
        toView->setFrame(content);
        // A pushed view goes directly under the bar and so above the old screen. On a pop the
        // returning view goes beneath the outgoing one, which uncovers it while sliding away.
        if (push || !from || !from->viewIfLoaded())
            container->insertSubviewBelow(toView, bar_.get());
        else
            container->insertSubviewBelow(toView, from->viewIfLoaded().get());
    }
    if (visible) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (to)
            to->beginAppearanceTransition(true, animated);
    }
    // Layout is forced before transitioning_ is set, so viewWillLayoutSubviews still gives the
    // incoming screen its final frame and guides; from then on it leaves the frames alone.
    updateBar();
    container->setNeedsLayout();
    container->layoutIfNeeded();
    transitioning_ = true;

    auto done = [weak = std::weak_ptr(self), from, to, visible, animated, finishMoves, content](bool) {
        auto self = weak.lock();
        if (!self)
            return;
        if (from && from != to) {
            if (auto v = from->viewIfLoaded()) {
                v->removeFromSuperview();
                v->setFrame(content);
            }
        }
        if (visible) {
            if (from)
                from->endAppearanceTransition();
            if (to)
                to->endAppearanceTransition();
        }
        // The gate opens before didShowViewController is called, so a push made from that callback
        // starts immediately. runQueued() then finds a transition running, if that push is
        // animated, and leaves the queue for its end.
        finishMoves();
        self->transitioning_ = false;
        if (to && self->didShowViewController)
            self->didShowViewController(*self, *to, animated);
        self->runQueued();
    };
    if (!animated) {
        done(true);
        return;
    }
    auto fromView = from->view(), toView = to->view();
    double width = content.width();
    if (push) {
        // At a width of 320 the new screen slides from 320 to 0 while the old one drifts to -96,
        // more slowly and partly covered. The pop below plays the same movement backwards.
        toView->setFrame(content.offsetBy(width, 0));
        View::animate(
            PushDuration, 0, View::AnimationOptions::CurveEaseInOut,
            [=] {
                toView->setFrame(content);
                fromView->setFrame(content.offsetBy(-width * 0.3, 0));
            },
            std::move(done));
    } else {
        toView->setFrame(content.offsetBy(-width * 0.3, 0));
        View::animate(
            PushDuration, 0, View::AnimationOptions::CurveEaseInOut,
            [=] {
                toView->setFrame(content);
                fromView->setFrame(content.offsetBy(width, 0));
            },
            std::move(done));
    }
}

std::shared_ptr<PanGestureRecognizer> NavigationController::interactivePopGestureRecognizer() {
    if (!popGesture_) {
        popGesture_ = std::make_shared<PanGestureRecognizer>();
        popGesture_->setName("interactivePopGestureRecognizer");
        popGesture_->shouldBegin = [this](GestureRecognizer& g) {
            auto& pan = static_cast<PanGestureRecognizer&>(g);
            // Location less translation gives the point where the finger came down. A touch now at
            // 45 after moving 30 started at 15 and may begin the pop; one now at 60 started at 30
            // and may not.
            gfx::Point start = pan.location() - pan.translation();
            return stack_.size() > 1 && !transitioning_ && start.x < 20 && pan.translation().x > 0;
        };
        popGesture_->addTarget(this, [this](GestureRecognizer&) { interactivePop(); });
    }
    return popGesture_;
}

// The pop that follows the finger: both screens move with it, and letting go either finishes the pop or
// puts everything back.
void NavigationController::interactivePop() {
    auto container = viewIfLoaded();
    const auto state = popGesture_->state();
    if (state == GestureState::Began) {
        if (!container || stack_.size() < 2 || transitioning_)
            return;
        // stack_ stays as it is while the finger moves, so a cancelled drag has nothing to restore
        // there. If the start was refused above, popping_ stays empty and the later events of the
        // gesture stop at the check below.
        popping_ = {stack_.back(), stack_[stack_.size() - 2]};
        transitioning_ = true;
        auto toView = popping_->to->view();
        toView->setFrame(contentFrame());
        container->insertSubviewBelow(toView, popping_->from->view().get());
        if (willShowViewController)
            willShowViewController(*this, *popping_->to, true);
        popping_->from->beginAppearanceTransition(false, true);
        popping_->to->beginAppearanceTransition(true, true);
    }
    if (!popping_)
        return;
    const Rect content = contentFrame();
    const double width = content.width();
    auto fromView = popping_->from->view(), toView = popping_->to->view();
    // At a width of 320, progress 0 puts the top screen at 0 and the lower one at -96, 0.5 puts
    // them at 160 and -48, and 1 at 320 and 0.
    auto place = [fromView, toView, content, width](double progress) {
        fromView->setFrame(content.offsetBy(width * progress, 0));
        toView->setFrame(content.offsetBy(-width * 0.3 * (1 - progress), 0));
    };
    const double progress = std::clamp(popGesture_->translation().x / std::max(1.0, width), 0.0, 1.0);
    if (state == GestureState::Began || state == GestureState::Changed) {
        place(progress);
        return;
    }
    const double velocity = popGesture_->velocity().x;
    // Letting go past a third of the width, or flinging right faster than 500, finishes the pop. A
    // leftward fling of 500 or more calls it off however far the drag got, and so does any end
    // other than Ended.
    const bool finishes =
        state == GestureState::Ended && (progress > 1.0 / 3 || velocity > 500) && velocity > -500;
    // Copied for the closing animation and then cleared, so further gesture events are ignored;
    // transitioning_ stays set until that animation completes.
    auto popping = *popping_;
    popping_.reset();
    if (!finishes) {
        // Back as before: the screen below disappears again, the top one appears again.
        popping.to->beginAppearanceTransition(false, true);
        popping.from->beginAppearanceTransition(true, true);
    }
    auto weak = fnd::weakSelf(this);
    // The time matches the distance left: finishing from 0.4 takes 0.35 * 0.6 = 0.21 seconds,
    // going back from 0.2 takes 0.07.
    View::animate(
        PushDuration * (finishes ? 1 - progress : progress), 0, View::AnimationOptions::CurveEaseOut,
        [place, finishes] { place(finishes ? 1 : 0); },
        [weak, popping, finishes, content](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            auto gone = finishes ? popping.from : popping.to;
            if (auto v = gone->viewIfLoaded()) {
                v->removeFromSuperview();
                v->setFrame(content);
            }
            // Only here does the stack lose its top screen, and the bars are rebuilt from the
            // shortened stack.
            if (finishes) {
                self->stack_.pop_back();
                popping.from->movingFromParent_ = true;
                popping.from->willMoveToParentViewController(nullptr);
                self->updateBar();
            }
            popping.from->endAppearanceTransition();
            popping.to->endAppearanceTransition();
            if (finishes) {
                popping.from->removeFromParentViewController();
                if (self->didShowViewController)
                    self->didShowViewController(*self, *popping.to, true);
            }
            // Unlike in transition(), the gate opens after didShowViewController, so a push made
            // from that callback is queued and picked up by runQueued() here.
            self->transitioning_ = false;
            self->runQueued();
        });
}

void NavigationController::willRotateToInterfaceOrientation(Orientation orientation, double duration) {
    if (auto top = topViewController())
        top->willRotateToInterfaceOrientation(orientation, duration);
}

void NavigationController::didRotateFromInterfaceOrientation(Orientation from) {
    if (auto top = topViewController())
        top->didRotateFromInterfaceOrientation(from);
}

// The top screen decides; the base class answers only for an empty stack.
unsigned NavigationController::supportedInterfaceOrientations() const {
    auto top = topViewController();
    return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

} // namespace ui
