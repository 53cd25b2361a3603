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

// The launch image, drawn as an image view draws its image, but read only when first drawn: a start puts the
// splash over the root at once, and a start run headless never draws the root.
class LaunchImageView final : public ui::ImageView {
public:
    using ui::ImageView::ImageView;
    // The image for the screen now, read at the next drawing.
    void showLaunchImage() {
        launchName_ = HVLaunchImageName();
        launchImage_.reset();
        setNeedsDisplay();
    }
    void drawRect(gfx::Context& context, const ui::Rect&) override {
        if (!launchImage_)
            launchImage_ = HVLaunchImage(launchName_);
        if (launchImage_)
            context.drawImage(*launchImage_, ui::contentRect(contentMode(), launchImage_->size(), bounds()));
    }

private:
    std::string launchName_;
    gfx::ImagePtr launchImage_;
};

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
    return HVLaunchImage(HVLaunchImageName());
}

gfx::ImagePtr HVLaunchImage(const std::string& name) {
    if (auto image = ui::imageNamed(name))
        return image;
    // No launch image shipped: the application's name on its colour, at the screen's size. The root screen
    // and the splash both show it, so the last one drawn is kept.
    auto& screen = ui::Screen::main();
    gfx::Size size = screen.bounds().size;
    auto config = HVAppConfig::current();
    std::string appName = config ? config->name().value_or("Sarvik") : "Sarvik";
    static struct {
        std::string name;
        gfx::Size size;
        double scale = 0;
        gfx::ImagePtr image;
    } drawn;
    if (drawn.image && drawn.name == appName && drawn.size == size && drawn.scale == screen.scale())
        return drawn.image;
    gfx::BitmapContext context(size, screen.scale());
    context.drawLinearGradient(
        gfx::Gradient::evenly({gfx::Color::rgb(0.11, 0.21, 0.34), gfx::Color::rgb(0.27, 0.48, 0.62)}), {0, 0},
        {0, size.height});
    context.setFillColor(gfx::Color::white());
    context.drawText(appName, gfx::Rect(0, size.height / 2 - 20, size.width, 40), gfx::Font::boldSystem(30),
                     gfx::LineBreakMode::TruncatingTail, gfx::TextAlignment::Center);
    drawn = {appName, size, screen.scale(), context.makeImage()};
    return drawn.image;
}

void HVStandaloneViewController::loadView() {
    imageView_ = ui::View::make<LaunchImageView>(ui::Screen::main().bounds());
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
        static_cast<LaunchImageView&>(*imageView_).showLaunchImage();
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
