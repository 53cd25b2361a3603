/*
 * Runs a radial menu from one repeating timer. A touch on the add button reaches setExpanding
 * through the item delegate; opening first runs layoutMenu, which tags the items and works out
 * their flight points, and each tick then sends off one item by its tag, with flag_ holding the
 * next index. Closing counts the same index downwards. A non-null timer_ marks a running sequence,
 * and the step that finds no index left clears it. Choosing an action item closes the menu at
 * once, without the timer.
 */
#include "Modules/Map/FanloMenu.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Application.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr long kFirstTag = 1000;

// Turns p clockwise on screen, where y grows downwards: (10, 0) about the origin by a quarter turn
// gives (0, 10).
gfx::Point rotated(gfx::Point p, gfx::Point about, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const double dx = p.x - about.x, dy = p.y - about.y;
    return {about.x + dx * c - dy * s, about.y + dx * s + dy * c};
}

std::shared_ptr<ui::AnimationGroup> flight(const std::vector<ui::AnimValue>& angles,
                                           const std::vector<double>& keyTimes,
                                           const std::vector<gfx::Point>& stops) {
    auto rotation = std::make_shared<ui::KeyframeAnimation>("transform.rotation.z");
    rotation->values = angles;
    rotation->keyTimes = keyTimes;
    rotation->duration = 0.5;
    auto position = std::make_shared<ui::KeyframeAnimation>("position");
    gfx::Path path;
    path.moveTo(stops.front());
    for (std::size_t i = 1; i < stops.size(); ++i)
        path.lineTo(stops[i]);
    position->path = path;
    position->duration = 0.5;
    auto group = std::make_shared<ui::AnimationGroup>();
    group->animations = {rotation, position};
    group->duration = 0.5;
    group->fillMode = ui::FillMode::Forwards;
    group->timingFunction = ui::TimingFunction::easeIn();
    return group;
}

// The position track holds the item at the point where it stood, so it fades there although the
// caller moves its centre back to the start point straight away.
std::shared_ptr<ui::AnimationGroup> vanishing(gfx::Point point, double scale) {
    auto position = std::make_shared<ui::KeyframeAnimation>("position");
    position->values = {point};
    position->keyTimes = {0.3};
    auto grow = std::make_shared<ui::BasicAnimation>("transform");
    grow->toValue = gfx::AffineTransform::scaling(scale, scale);
    auto fade = std::make_shared<ui::BasicAnimation>("opacity");
    fade->toValue = 0.0;
    auto group = std::make_shared<ui::AnimationGroup>();
    group->animations = {position, grow, fade};
    group->duration = double(0.3f);
    group->fillMode = ui::FillMode::Forwards;
    return group;
}

} // namespace

FanloMenu::FanloMenu(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::clear());
}

// The constructor is private, hence the plain new instead of make_shared. The button is set up
// after a shared_ptr owns the menu, because its delegate is a weak_ptr made from that owner.
std::shared_ptr<FanloMenu> FanloMenu::create(const gfx::Rect& frame,
                                             std::vector<std::shared_ptr<FanloMenuItem>> menus) {
    std::shared_ptr<FanloMenu> menu(new FanloMenu(frame));
    menu->setMenusArray(std::move(menus));
    menu->addButton_ = std::make_shared<FanloMenuItem>(
        ui::imageNamed("bg-addbutton"), ui::imageNamed("bg-addbutton-highlighted"),
        ui::imageNamed("icon-plus"), ui::imageNamed("icon-plus-highlighted"));
    menu->addButton_->setDelegate(menu);
    menu->addButton_->setCenter(menu->startPoint_);
    menu->addSubview(menu->addButton_);
    return menu;
}

FanloMenu::~FanloMenu() {
    if (timer_)
        timer_->invalidate();
}

void FanloMenu::setMenusArray(std::vector<std::shared_ptr<FanloMenuItem>> menus) {
    if (menus == menusArray_)
        return;
    menusArray_ = std::move(menus);
    // Gathered first, since removing views while walking the subviews could change the list
    // underfoot. An item that is also in the new list is taken out too and rejoins in layoutMenu.
    std::vector<ui::ViewPtr> previous;
    for (const ui::ViewPtr& view : subviews())
        if (view->tag() >= kFirstTag)
            previous.push_back(view);
    for (const ui::ViewPtr& view : previous)
        view->removeFromSuperview();
}

// Items keep their old points until the next layoutMenu, so an open menu still closes towards the
// previous start point.
void FanloMenu::setStartPoint(gfx::Point point) {
    startPoint_ = point;
    if (addButton_)
        addButton_->setCenter(point);
}

bool FanloMenu::pointInside(gfx::Point point, const ui::Event*) const {
    if (addButton_ && addButton_->frame().contains(point))
        return true;
    return std::any_of(menusArray_.begin(), menusArray_.end(), [&](const auto& item) {
        // An item not yet inserted has no place in this view's coordinates, so its frame must not
        // count.
        return item->superview().get() == this && item->frame().contains(point);
    });
}

void FanloMenu::layoutMenu() {
    const std::size_t n = menusArray_.size();
    if (n == 0)
        return;
    const gfx::Point s = startPoint_;
    for (std::size_t i = 0; i < n; ++i) {
        FanloMenuItem& item = *menusArray_[i];
        item.setTag(kFirstTag + long(i));
        item.startPoint = s;
        item.setCenter(s);
        item.setDelegate(fnd::sharedSelf(this));
        if (item.superview().get() != this)
            insertSubviewBelow(menusArray_[i], addButton_.get());
    }
    auto place = [&](FanloMenuItem& item, auto at) {
        double radius = 0;
        if (n == 1) {
            radius = endRadiusOffset + double(1.2f) * item.frame().width();
        } else {
            double widest = 0;
            for (const auto& other : menusArray_)
                widest = std::max(widest, other->frame().width());
            // The factors of 2 pi cancel, leaving n * widest / menuWholeAngle: the arc is as long
            // as n of the widest item side by side. Four items 40 wide over a quarter circle give
            // 160 / 1.571, about 102, plus the offset.
            radius = double(n) * widest * (2 * M_PI / menuWholeAngle) / (2 * M_PI) + endRadiusOffset;
        }
        // With a radius of 100 and the default ratios the item flies out to 120, back to 80 and
        // rests at 100.
        item.endPoint = rotated(at(radius), s, float(rotateAngle));
        item.nearPoint = rotated(at(radius * nearRadiusRatio), s, float(rotateAngle));
        item.farPoint = rotated(at(radius * farRadiusRatio), s, float(rotateAngle));
    };
    if (n == 1) {
        // A lone item has no angle step, as n - 1 would be a zero divisor, so it goes up and right
        // at 45 degrees.
        const float half = float(M_SQRT1_2);
        place(*menusArray_[0], [&](double r) { return gfx::Point{s.x + r * half, s.y - r * half}; });
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Zero points straight up and angles grow clockwise: three items over pi land above, right
        // of and below the start point.
        const float angle = float(double(i) * menuWholeAngle / double(n - 1));
        const float sine = std::sin(angle), cosine = std::cos(angle);
        place(*menusArray_[i], [&](double r) { return gfx::Point{s.x + r * sine, s.y - r * cosine}; });
    }
}

void FanloMenu::turnAddButton() {
    const std::shared_ptr<FanloMenuItem> button = addButton_;
    const double angle = expanding_ ? double(float(-M_PI_4)) : 0.0;
    ui::View::animate(double(0.2f),
                      [button, angle] { button->setTransform(gfx::AffineTransform::rotation(angle)); });
}

void FanloMenu::setExpanding(bool expanding) {
    if (expanding)
        layoutMenu();
    expanding_ = expanding;
    turnAddButton();
    // The running timer goes on in the direction it captured at its start; a second one would step
    // the same flag_.
    if (timer_)
        return;
    // An empty menu starts at 0 or -1, the very values the steps stop on, so its first tick ends
    // the timer.
    flag_ = expanding_ ? 0 : int(menusArray_.size()) - 1;
    const bool opening = expanding_;
    timer_ = fnd::RunLoop::main().addTimer(timeOffset, true,
                                           fnd::bindWeak(this, [opening](FanloMenu& menu, fnd::Timer&) {
                                               opening ? menu.expandStep() : menu.closeStep();
                                           }));
}

FanloMenuItem* FanloMenu::itemWithTag(long tag) const {
    for (const auto& item : menusArray_)
        if (item->tag() == tag)
            return item.get();
    return nullptr;
}

// With three items the first three ticks launch tags 1000 to 1002 and the fourth stops the timer,
// at about 0.144 s by default, while the last 0.5 s flight is still under way.
void FanloMenu::expandStep() {
    if (flag_ == int(menusArray_.size())) {
        timer_->invalidate();
        timer_ = nullptr;
        return;
    }
    if (FanloMenuItem* item = itemWithTag(kFirstTag + flag_)) {
        item->layer().addAnimation(
            flight({double(float(M_PI)), 0.0}, {0.3, 0.4},
                   {item->startPoint, item->farPoint, item->nearPoint, item->endPoint}),
            "Expand");
        // Setting the centre as well moves the frame, which pointInside tests, to the end point as
        // soon as the flight starts.
        item->setCenter(item->endPoint);
    }
    ++flag_;
}

void FanloMenu::closeStep() {
    if (flag_ == -1) {
        timer_->invalidate();
        timer_ = nullptr;
        return;
    }
    if (FanloMenuItem* item = itemWithTag(kFirstTag + flag_)) {
        item->layer().addAnimation(flight({0.0, double(float(2 * M_PI)), 0.0}, {0, 0.4, 0.5},
                                          {item->endPoint, item->farPoint, item->startPoint}),
                                   "Close");
        item->setCenter(item->startPoint);
    }
    --flag_;
}

std::shared_ptr<ui::AnimationGroup> FanloMenu::blowupAnimationAtPoint(gfx::Point point) {
    return vanishing(point, 3);
}

std::shared_ptr<ui::AnimationGroup> FanloMenu::shrinkAnimationAtPoint(gfx::Point point) {
    return vanishing(point, 0.01);
}

void FanloMenu::fanloMenuItemTouchesBegan(FanloMenuItem& item) {
    // The button acts on touch down; its touch end is ignored below, so that one tap does not
    // count twice.
    if (&item == addButton_.get())
        setExpanding(!expanding_);
}

void FanloMenu::fanloMenuItemTouchesEnd(FanloMenuItem& item) {
    if (&item == addButton_.get())
        return;
    const long index = item.tag() - kFirstTag;
    auto delegate = delegate_.lock();
    if (item.type() == FanloMenuItem::Action) {
        item.layer().addAnimation(blowupAnimationAtPoint(item.center()), "blowup");
        item.setCenter(item.startPoint);
        for (const auto& other : menusArray_) {
            if (other.get() == &item)
                continue;
            other->layer().addAnimation(shrinkAnimationAtPoint(other->center()), "shrink");
            other->setCenter(other->startPoint);
        }
        // The state is settled before the delegate is called, so the delegate finds the menu
        // closed.
        expanding_ = false;
        turnAddButton();
        if (delegate)
            delegate->fanloMenuDidSelectIndex(*this, index);
    } else if (item.type() == FanloMenuItem::Toggle) {
        if (!delegate)
            return;
        // The item flips its selection before it reports the touch, so this is the new state.
        if (item.isSelected())
            delegate->fanloMenuDidSelectIndex(*this, index);
        else
            delegate->fanloMenuDidDeselectIndex(*this, index);
    }
}

gfx::ImagePtr FanloMenu::image() const {
    return addButton_->image();
}
void FanloMenu::setImage(gfx::ImagePtr image) {
    addButton_->setImage(std::move(image));
}
gfx::ImagePtr FanloMenu::highlightedImage() const {
    return addButton_->highlightedImage();
}
void FanloMenu::setHighlightedImage(gfx::ImagePtr image) {
    addButton_->setHighlightedImage(std::move(image));
}
gfx::ImagePtr FanloMenu::contentImage() const {
    return addButton_->contentImageView()->image();
}
void FanloMenu::setContentImage(gfx::ImagePtr image) {
    addButton_->contentImageView()->setImage(std::move(image));
}
gfx::ImagePtr FanloMenu::highlightedContentImage() const {
    return addButton_->contentImageView()->highlightedImage();
}
void FanloMenu::setHighlightedContentImage(gfx::ImagePtr image) {
    addButton_->contentImageView()->setHighlightedImage(std::move(image));
}
