/*
 * Shows a picture with a count that pops and turns in place or flies along a curve to a target.
 * The view entry points convert view centres to the coordinates of the screen's root view and end
 * in startFromPoint, which clears the previous badge, builds picture and label and starts the
 * first stage. The delegate created there runs the later stages and finally removes both views.
 */
#include "Base/UI/HVVisitBadge.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVViewController.h"
#include "Base/UI/HVVisitAnimationDelegate.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Path.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <cmath>

namespace {

bool isPad() {
    return ui::Screen::main().idiom() == ui::Idiom::Pad;
}

template <typename T> std::shared_ptr<T> kept(std::shared_ptr<T> animation, double duration) {
    animation->removedOnCompletion = false;
    animation->fillMode = ui::FillMode::Forwards;
    animation->duration = duration;
    return animation;
}

} // namespace

std::string HVVisitBadge::countText(long count) {
    // A count of 3 gives "+3"; 0 stays "0" and -2 stays "-2".
    return count >= 1 ? "+" + std::to_string(count) : std::to_string(count);
}

gfx::Point HVVisitBadge::centreInScreen(const ui::View& view) const {
    auto root = screen_.view();
    // A view's centre is expressed in its parent's coordinates, so the parent has to convert it;
    // without a parent it is returned unconverted.
    if (auto* parent = view.superviewPointer())
        return parent->convertPointTo(view.center(), root.get());
    return view.center();
}

void HVVisitBadge::startFromView(ui::View& view, long count, std::optional<gfx::Color> color) {
    // A colour passed in wins over the design's; with neither, the picture keeps its own colours.
    if (!color)
        if (auto design = screen_.design(); design && !design->contentTxtColor().empty())
            color = ::color(design->contentTxtColor());
    gfx::Point centre = centreInScreen(view);
    // Equal start and end points make startFromPoint leave out the flight.
    startFromPoint(centre, centre, count, color);
}

// The comparison with screen_ keeps a screen that is its own menu from calling itself without end.
void HVVisitBadge::startFromViewToView(ui::View& view, ui::View* target, long count) {
    // On a pad the menu beside the panels plays it too.
    if (isPad() && !dynamic_cast<HVPanelStack*>(&screen_))
        if (auto menu = screen_.menuViewController(); menu && menu.get() != &screen_)
            menu->visitBadge.startFromViewToView(view, target, count);
    if (!target) {
        startFromView(view, count, std::nullopt);
        return;
    }
    startFromPoint(centreInScreen(view), centreInScreen(*target), count, std::nullopt);
}

void HVVisitBadge::startFromPoint(gfx::Point from, gfx::Point to, long count, std::optional<gfx::Color> color) {
    if (auto previous = imageView_.lock())
        previous->removeFromSuperview();
    imageView_.reset();
    auto root = screen_.view();

    // On iPad the larger picture at its natural size, with the larger count.
    gfx::ImagePtr image = imageNamed(isPad() ? "full@2x" : "full");
    if (color)
        image = blendWithColor(image, color);
    auto picture = std::make_shared<ui::ImageView>(image);
    root->addSubview(picture);
    picture->setCenter(from);
    imageView_ = picture;

    if (auto previous = label_.lock())
        previous->removeFromSuperview();
    label_.reset();
    auto label = std::make_shared<ui::Label>();
    label->setTextColor(color && color->isLight() ? ui::Label().textColor() : gfx::Color::white());
    label->setFont(isPad() ? gfx::Font::named("HelveticaNeue", 24).value_or(gfx::Font::system(24))
                           : gfx::Font::named("HelveticaNeue-Bold", 12).value_or(gfx::Font::boldSystem(12)));
    label->setBackgroundColor(gfx::Color::clear());
    // Stays hidden during the turn; the delegate shows it when the first stage ends.
    label->setHidden(true);
    label->setText(countText(count));
    // Fitting needs the text and font set above, and the centring below needs the fitted size.
    label->sizeToFit();
    picture->addSubview(label);
    ui::Rect inside = picture->bounds();
    label->setCenter({inside.midX(), inside.midY()});
    label_ = label;

    double scale = std::sqrt(std::abs(picture->transform().determinant()));
    // The animation refers to its delegate weakly, so delegate_ has to hold it for the later
    // stages to run.
    delegate_ = std::make_shared<HVVisitAnimationDelegate>(picture, label);
    auto stage = kept(std::make_shared<ui::AnimationGroup>(), HVVisitAnimationDelegate::stage1Duration);
    stage->delegate = delegate_;
    if (from.x != to.x || from.y != to.y) {
        auto flight = kept(std::make_shared<ui::KeyframeAnimation>("position"), stage->duration);
        gfx::Path path;
        path.moveTo(from);
        // The control point makes the badge leave horizontally and arrive vertically: from (0,0)
        // to (100,200) it is (100,0), and halfway the badge is at (75,50). The picture's own
        // centre stays at the start; the forwards fill holds it at the target during the later
        // stages.
        path.quadCurveTo({to.x, from.y}, to);
        flight->path = path;
        stage->animations.push_back(flight);
    }
    auto pop = kept(std::make_shared<ui::BasicAnimation>("transform.scale"), stage->duration);
    pop->fromValue = scale * 2;
    pop->toValue = scale;
    stage->animations.push_back(pop);
    auto turn = kept(std::make_shared<ui::BasicAnimation>("transform.rotation.z"), stage->duration);
    turn->fromValue = 0.0;
    turn->toValue = 2 * M_PI;
    stage->animations.push_back(turn);
    picture->layer().addAnimation(stage, HVVisitAnimationDelegate::stage1Key);
}
