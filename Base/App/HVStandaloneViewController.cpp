#include "Base/App/HVStandaloneViewController.h"

#include "Base/Core/HVAppConfig.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ImageView.h"

namespace {

std::string withoutExtension(const std::string& name) {
    auto dot = name.rfind('.');
    auto slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name;
    return name.substr(0, dot);
}

} // namespace

std::string HVLaunchImageName(const std::string& name, bool landscape, bool pad, double screenHeight) {
    if (pad)
        return withoutExtension(name) + (landscape ? "-Landscape" : "-Portrait");
    if (!landscape && screenHeight == 568)
        return withoutExtension(name) + "-568h";
    return name;
}

std::string HVLaunchImageName() {
    auto config = HVAppConfig::current();
    std::string name = config ? config->launchImage().value_or("LaunchImage") : "LaunchImage";
    auto& screen = ui::Screen::main();
    return HVLaunchImageName(name, ui::isLandscape(screen.orientation()), screen.idiom() == ui::Idiom::Pad,
                             screen.device().portraitSize.height);
}

gfx::ImagePtr HVLaunchImage() {
    if (auto image = ui::imageNamed(HVLaunchImageName()))
        return image;
    // No launch image shipped: the application's name on its colour, at the screen's size. The root screen
    // and the splash both show it, so the last one drawn is kept.
    auto& screen = ui::Screen::main();
    gfx::Size size = screen.bounds().size;
    auto config = HVAppConfig::current();
    std::string name = config ? config->name().value_or("Sarvik") : "Sarvik";
    static struct {
        std::string name;
        gfx::Size size;
        double scale = 0;
        gfx::ImagePtr image;
    } drawn;
    if (drawn.image && drawn.name == name && drawn.size == size && drawn.scale == screen.scale())
        return drawn.image;
    gfx::BitmapContext context(size, screen.scale());
    context.drawLinearGradient(
        gfx::Gradient::evenly({gfx::Color::rgb(0.11, 0.21, 0.34), gfx::Color::rgb(0.27, 0.48, 0.62)}), {0, 0},
        {0, size.height});
    context.setFillColor(gfx::Color::white());
    context.drawText(name, gfx::Rect(0, size.height / 2 - 20, size.width, 40), gfx::Font::boldSystem(30),
                     gfx::LineBreakMode::TruncatingTail, gfx::TextAlignment::Center);
    drawn = {name, size, screen.scale(), context.makeImage()};
    return drawn.image;
}

void HVStandaloneViewController::loadView() {
    imageView_ = ui::View::make<ui::ImageView>(ui::Screen::main().bounds());
    imageView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    imageView_->setBackgroundColor(ui::Color::black());
    imageView_->setAccessibilityIdentifier("HVStandaloneViewController");
    extendedLayoutIncludesOpaqueBars = true;
    updateBgImage();
    setView(imageView_);
}

void HVStandaloneViewController::updateBgImage() {
    if (imageView_)
        imageView_->setImage(HVLaunchImage());
}

void HVStandaloneViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Every time: coming back to the root (a link popped the stack) opens the event again.
    if (launchEvent)
        launchEvent(eventId_);
}

unsigned HVStandaloneViewController::supportedInterfaceOrientations() const {
    return ui::Screen::main().idiom() == ui::Idiom::Pad ? ui::OrientationMaskAll
                                                        : ui::OrientationMaskAllButUpsideDown;
}

void HVStandaloneViewController::willAnimateRotationToInterfaceOrientation(ui::Orientation orientation,
                                                                           double duration) {
    ui::ViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    updateBgImage();
}
