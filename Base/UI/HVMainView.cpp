/*
 * Draws a screen's background and keeps its content view and ad banner in place. Each layout pass
 * goes through adjustLayout, which sizes the content, derives the banner's frame and the room it
 * takes from its position and visibility, and announces the result. Showing and hiding the banner
 * only change that state and lay out again, inside an animation if asked. Bounds changes refresh
 * the background picture, and frame changes are passed on to the registered observers.
 */
#include "Base/UI/HVMainView.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/UI/HVAdView.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Path.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ImageView.h"

#include <algorithm>
#include <vector>

namespace {

// Cuts at every comma and keeps empty parts: "a,b" gives two, "a," gives "a" and an empty one, and
// an empty text gives one empty part. The parts point into the text, which must outlive them.
std::vector<std::string_view> splitList(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        parts.push_back(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return parts;
        start = comma + 1;
    }
}

} // namespace

HVMainView::HVMainView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::black());
}

void HVMainView::setDesign(const HVDesign& design) {
    std::string bg = design.contentBgColor();
    if (bg.empty())
        return;
    // One part is a plain colour and two are the top and bottom of a gradient; any other number
    // leaves the background as it was.
    auto parts = splitList(bg);
    if (parts.size() == 1) {
        setBackgroundColor(color(parts[0]));
    } else if (parts.size() == 2) {
        gradient_ = std::make_pair(color(parts[0]), color(parts[1]));
        setNeedsDisplay();
    }
}

double HVMainView::adViewHeight() {
    auto& screen = ui::Screen::main();
    if (screen.idiom() == ui::Idiom::Pad)
        return 66;
    return ui::isLandscape(screen.orientation()) ? 32 : 50;
}

// Here h is the banner's full height and v the part that takes room, 0 while it is hidden or
// sliding out. The insets are stored before the notification is posted, so a listener reads the
// new values. It is posted on every pass, even when nothing moved.
void HVMainView::adjustLayout() {
    auto banner = adView();
    double p = 0, v = 0, h = 0;
    if (banner) {
        if (auto bg = bgImageView())
            insertSubviewAbove(banner, bg.get());
        h = adViewHeight();
        v = (banner->isHidden() || adViewIsDisappearing_) ? 0 : h;
        p = banner->position();
        bringSubviewToFront(banner.get());
    }
    if (auto content = contentView())
        content->setFrame({0, 0, bounds().width(), bounds().height()});
    gfx::Rect b = bounds();
    if (banner && p == 1) {
        advertisementInsets_ = {0, 0, v, 0};
        // On a bottom bar (a screen's toolbar), as a top banner hangs under the top bars: the content's
        // bottom inset holds both, and a toolbar drawn over the banner would hide it.
        banner->setFrame({0, b.maxY() - contentInset_.bottom - v, b.width(), h});
    } else if (banner && p == 0) {
        advertisementInsets_ = {v, 0, 0, 0};
        // With a top inset of 64 and a height of 50, a shown banner sits at y 64 and a hidden one
        // at 14, tucked up by its own height. Changing v between the two is what makes it slide.
        banner->setFrame({0, contentInset_.top + v - h, b.width(), h});
    } else {
        advertisementInsets_ = {};
    }
    if (auto content = contentView())
        content->setNeedsLayout();
    fnd::NotificationCenter::defaultCenter().post(HVMainViewDidAdjustLayout, this);
}

void HVMainView::showAdViewAnimated(bool animated) {
    auto banner = adView();
    if (!banner || !banner->isHidden())
        return;
    if (!animated) {
        banner->setHidden(false);
        adjustLayout();
        return;
    }
    // Parks the still hidden banner at its tucked-away place first, so that the animation starts
    // from there and not from an outdated frame.
    adjustLayout();
    ui::View::animate(0.5, 0, ui::View::AnimationOptions::AllowUserInteraction,
                      fnd::bindWeak(this, [](HVMainView& self) {
                          if (auto b = self.adView())
                              b->setHidden(false);
                          self.adjustLayout();
                      }));
}

void HVMainView::hideAdViewAnimated(bool animated) {
    auto banner = adView();
    if (!banner || banner->isHidden() || adViewIsDisappearing_)
        return;
    if (!animated) {
        banner->setHidden(true);
        adjustLayout();
        return;
    }
    ui::View::animate(0.5, 0, ui::View::AnimationOptions::AllowUserInteraction,
                      fnd::bindWeak(this,
                                    [](HVMainView& self) {
                                        // The banner must stay visible while it slides out, so
                                        // this flag, not the hidden state, takes its room away in
                                        // adjustLayout.
                                        self.adViewIsDisappearing_ = true;
                                        self.adjustLayout();
                                    }),
                      fnd::bindWeak(this, [](HVMainView& self, bool finished) {
                          // Once hidden, the banner still takes no room, so no new layout is
                          // needed. If the animation was cut short it stays visible, and the next
                          // layout gives it its room back.
                          self.adViewIsDisappearing_ = false;
                          if (finished)
                              if (auto b = self.adView())
                                  b->setHidden(true);
                      }));
}

void HVMainView::updateBgImage() {
    auto bg = bgImageView();
    if (!bg)
        return;
    if (auto d = delegate.lock())
        d->mainViewDidUpdateBackgroundImageView(*this, *bg);
    // The pad's panels stand side by side over one picture that spans their whole area: each shows only the
    // part of it behind its own panel (the screen's root view). The area is the menu's panels view, which
    // this layer only knows by name; a panel's screen may sit in the panel's navigation view.
    auto panel = superview();
    auto area = panel ? panel->superview() : nullptr;
    while (area && area->className() != "HVPanelsView")
        area = area->superview();
    if (!area)
        return;
    gfx::Rect whole = area->bounds();
    if (whole.width() <= 0 || whole.height() <= 0)
        return;
    // The contents rectangle is in fractions of the picture: a panel at x 320 and 320 wide in an
    // area of 1024 shows the part from 0.3125 with a width of 0.3125. The area's size was checked
    // above because it is the divisor.
    gfx::Rect slice = panel->convertRectTo(panel->bounds(), area.get());
    bg->setContentMode(ui::ContentMode::TopLeft);
    bg->layer().setContentsRect({(slice.x() - whole.x()) / whole.width(),
                                 (slice.y() - whole.y()) / whole.height(), slice.width() / whole.width(),
                                 slice.height() / whole.height()});
    bg->setNeedsDisplay();
}

std::size_t HVMainView::addFrameObserver(FrameObserver observer) {
    // Tokens count up and are not reused, so an old token cannot remove a later observer.
    std::size_t token = nextFrameObserver_++;
    frameObservers_.emplace_back(token, std::move(observer));
    return token;
}

void HVMainView::removeFrameObserver(std::size_t token) {
    std::erase_if(frameObservers_, [token](const auto& entry) { return entry.first == token; });
}

void HVMainView::layoutSubviews() {
    // The picture is refreshed only when the bounds differ from the last pass, as layout also runs
    // for many other reasons.
    if (bounds() != lastBounds_) {
        lastBounds_ = bounds();
        updateBgImage();
        // The shadow the options panel gives the sliding view follows its size (a rotation while it is open).
        if (layer().shadowPath())
            layer().setShadowPath(gfx::Path::rect(bounds()));
    }
    if (auto bg = bgImageView())
        sendSubviewToBack(bg.get());
    adjustLayout();
    if (frame() != lastFrame_) {
        // Stored before the observers run, so a layout they set off with the same frame does not
        // tell them again.
        lastFrame_ = frame();
        // An observer may remove itself or another one while it is told.
        auto observers = frameObservers_;
        // The loop runs over the copy but looks each token up in the live list, so an observer
        // removed meanwhile is skipped and one added meanwhile waits for the next frame change.
        for (const auto& [token, observer] : observers)
            if (std::any_of(frameObservers_.begin(), frameObservers_.end(),
                            [token = token](const auto& entry) { return entry.first == token; }))
                observer(*this);
    }
}

void HVMainView::drawRect(gfx::Context& context, const gfx::Rect& rect) {
    // The base marks the view as drawing nothing of its own.
    if (!gradient_) {
        ui::View::drawRect(context, rect);
        return;
    }
    // The line runs from the bottom edge up to the top, so the second colour stands at 0 and the
    // first at 1.
    gfx::Gradient gradient({{0.0, gradient_->second}, {1.0, gradient_->first}});
    gfx::Rect b = bounds();
    context.drawLinearGradient(gradient, {b.minX(), b.height()}, {b.minX(), b.minY()}, false, false);
}

ui::ViewPtr HVMainView::hitTest(gfx::Point point, const ui::Event* event) {
    // Posted before the search for a view, so a touch that hits nothing counts as well.
    fnd::NotificationCenter::defaultCenter().post(HVScreenSaverResetTimerNotification);
    return ui::View::hitTest(point, event);
}

// The picture's slice depends on where this view stands in the panels area. It can move without
// the main view's bounds changing, which the main view's own check would not notice.
void HVRootView::layoutSubviews() {
    if (frame() != lastFrame_) {
        lastFrame_ = frame();
        if (auto main = mainView())
            main->updateBgImage();
    }
}
