/*
 * Keeps two stacked layers, a blurred picture and a flat tint, in a view that owns them. addTo
 * creates the layers and has to run first: setImage and setColor do nothing while the weak
 * pointers are empty. The blur runs off the main queue, and a shared counter lets only the latest
 * request reach the screen.
 */
#include "Modules/Menu/HVMenuBlurredBackground.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/BlurFilter.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/View.h"

void HVMenuBlurredBackground::addTo(ui::View& parent, const gfx::Rect& frame) {
    auto blurred = std::make_shared<ui::ImageView>(frame);
    blurred->setContentMode(ui::ContentMode::ScaleAspectFill);
    blurred->setClipsToBounds(true);
    parent.addSubview(blurred);
    auto colour = std::make_shared<ui::View>(frame);
    colour->setBackgroundColor(gfx::Color::clear());
    parent.addSubview(colour);
    blurredView_ = blurred;
    colorView_ = colour;
}

void HVMenuBlurredBackground::setImage(const gfx::ImagePtr& image, const gfx::BlurSettings& settings) {
    auto blurred = blurredView();
    if (!blurred)
        return;
    // Counted before the null check, so clearing also outdates a blur still running: with request
    // 1 under way, a null image makes the count 2 and result 1 is dropped.
    const std::uint64_t generation = ++*generation_;
    if (!image) {
        blurred->setImage(nullptr);
        return;
    }
    std::weak_ptr<ui::ImageView> weakView = blurred;
    // The counter dies with this object, so a failed lock tells the main queue step that the
    // background is gone.
    std::weak_ptr<std::uint64_t> latest = generation_;
    fnd::DispatchQueue::global().async([weakView, latest, generation, image, settings] {
        gfx::ImagePtr result = gfx::blurredImage(image, settings);
        fnd::RunLoop::main().post([weakView, latest, generation, result] {
            auto view = weakView.lock();
            auto current = latest.lock();
            if (!view || !current || *current != generation)
                return;
            ui::View::transition(view, 1.0,
                                 ui::View::AnimationOptions::TransitionCrossDissolve |
                                     ui::View::AnimationOptions::CurveEaseInOut,
                                 [view, result] { view->setImage(result); });
        });
    });
}

void HVMenuBlurredBackground::setColor(const std::optional<gfx::Color>& color) {
    if (auto view = colorView())
        view->setBackgroundColor(color ? color : std::optional<gfx::Color>(gfx::Color::clear()));
}
