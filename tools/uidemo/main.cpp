// A scene of nested views with text, images and an animation, in a window or saved headless to PNG.
//   uidemo                      opens a window (F1-F5 device presets, F6 rotates)
//   uidemo --headless out.png   renders the same scene after 0.3 seconds of virtual time
//   uidemo --script steps.txt   runs driver steps headless ("launch" builds the scene)
//   --device ipad|iphone6|...   picks the device
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/SDLHost.h"
#include "Platform/UI/Window.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// A piece of text on a clear background that also reacts to taps. The string, font and colour are
// fixed at construction, and drawing ignores the dirty rectangle and lays the text out in the full
// bounds.
struct TextView : ui::View {
    TextView(const ui::Rect& frame, std::string text, gfx::Font font, ui::Color color)
        : ui::View(frame), text_(std::move(text)), font_(std::move(font)), color_(color) {
        setBackgroundColor(std::nullopt);
    }
    std::string text() const override { return text_; }
    void drawRect(gfx::Context& c, const ui::Rect&) override {
        c.setFillColor(color_);
        c.drawText(text_, bounds(), font_, gfx::LineBreakMode::TruncatingTail);
    }
    // The view that turns is whichever one holds this text: the card for the long text, the header
    // for the title.
    void touchesEnded(const ui::Touches&, const ui::Event&) override {
        // A tap turns the card over.
        if (auto card = superview())
            ui::View::transition(card, 0.6, ui::View::AnimationOptions::TransitionFlipFromLeft, [card] {
                // The current colour serves as the state: a white card turns cream, and the next
                // tap finds it not white and turns it back.
                card->setBackgroundColor(card->backgroundColor() == ui::Color::white()
                                             ? ui::Color::rgb(1, 0.95, 0.8)
                                             : ui::Color::white());
            });
    }

private:
    std::string text_;
    gfx::Font font_;
    ui::Color color_;
};

struct HeaderView : ui::View {
    using ui::View::View;
    void drawRect(gfx::Context& c, const ui::Rect&) override {
        ui::Rect b = bounds();
        // Both points have x = 0, so the colour changes only from top to bottom, over the full
        // height at whatever size the view has.
        c.drawLinearGradient(
            gfx::Gradient::evenly({ui::Color::rgb(0.1, 0.3, 0.7), ui::Color::rgb(0.3, 0.6, 0.9)}), {0, 0},
            {0, b.height()});
    }
};

// Paints a small landscape, back to front: sky, sun, hill. At scale 2 the 120 by 80 points make an
// image of 240 by 160 pixels.
gfx::ImagePtr picture() {
    gfx::BitmapContext c({120, 80}, 2);
    c.drawLinearGradient(gfx::Gradient::evenly({ui::Color::rgb(1, 0.6, 0.1), ui::Color::rgb(0.8, 0.1, 0.4)}),
                         {0, 0}, {120, 80});
    c.setFillColor(ui::Color::rgb(1, 1, 1, 0.8));
    c.fillEllipse({80, 10, 24, 24});
    // The outline runs from the bottom left corner along a curve to (120, 70), down to the bottom
    // right corner and back along the lower edge.
    gfx::Path hill;
    hill.moveTo({0, 80});
    hill.quadCurveTo({40, 20}, {120, 70});
    hill.lineTo({120, 80});
    hill.close();
    c.setFillColor(ui::Color::rgb(0.1, 0.4, 0.2));
    c.fill(hill);
    return c.makeImage();
}

// Frames are worked out from the window's bounds at the time of the call, so the window must have
// its size already; later size changes are left to the autoresizing masks.
void buildScene(ui::Window& window) {
    ui::Rect b = window.bounds();
    window.setBackgroundColor(ui::Color::grey(0.93));
    auto root = ui::View::make(b);
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    root->setBackgroundColor(std::nullopt);
    window.setRootView(root);

    auto header = ui::View::make<HeaderView>(ui::Rect(0, 0, b.width(), 64));
    header->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    header->addSubview(ui::View::make<TextView>(ui::Rect(16, 28, b.width() - 32, 28), "Sarvik",
                                                gfx::Font::boldSystem(20), ui::Color::white()));
    root->addSubview(header);

    // The margin of 16 on both sides takes 32 off the width: a window 320 wide gives a card of
    // 288, and the image inside, with margins of 12, is 264 wide.
    auto card = ui::View::make(ui::Rect(16, 84, b.width() - 32, 240));
    card->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    card->setBackgroundColor(ui::Color::white());
    card->layer().setCornerRadius(12);
    card->layer().setShadowOpacity(0.3);
    card->layer().setShadowRadius(6);
    card->layer().setShadowOffset({0, 3});
    auto image = ui::View::make(ui::Rect(12, 12, card->bounds().width() - 24, 140));
    image->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    image->layer().setContents(picture());
    image->layer().setContentsGravity(ui::ContentMode::ScaleAspectFill);
    // Aspect fill makes the picture larger than its view: at 264 by 140, the 120 by 80 picture
    // grows by 2.2 to 264 by 176, and clipping cuts off the 36 points too many.
    image->setClipsToBounds(true);
    image->layer().setCornerRadius(8);
    card->addSubview(image);
    card->addSubview(
        ui::View::make<TextView>(ui::Rect(12, 160, card->bounds().width() - 24, 70),
                                 "Hall 4, stand B12. Tap this text to turn the card over; the square "
                                 "below keeps turning.",
                                 gfx::Font::system(15), ui::Color::grey(0.2)));
    root->addSubview(card);

    // Half the width less 30 centres the square of 60, and the two flexible side margins keep it
    // centred when the width changes.
    auto spinner = ui::View::make(ui::Rect(b.width() / 2 - 30, 360, 60, 60));
    spinner->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                                 ui::Autoresizing::FlexibleRightMargin);
    spinner->setBackgroundColor(ui::Color::rgb(0.9, 0.3, 0.2));
    spinner->layer().setCornerRadius(10);
    spinner->setAccessibilityLabel("Spinner");
    auto spin = std::make_shared<ui::BasicAnimation>("transform.rotation");
    spin->fromValue = 0.0;
    // A full turn ends at the angle where it began, so repeats join without a jump. At 2 seconds
    // each, 1e9 repeats amount to running without end.
    spin->toValue = 2 * M_PI;
    spin->duration = 2;
    spin->repeatCount = 1e9;
    spinner->layer().addAnimation(spin, "spin");
    root->addSubview(spinner);
    window.makeKeyAndVisible();
}

} // namespace

int main(int argc, char** argv) {
    // An empty string means the option was not given; with both empty the program opens a window.
    std::string headless, script, device = "iphone";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option that comes last without its value matches none of these branches and ends in
        // the usage message, as an unknown one does.
        if (arg == "--headless" && i + 1 < argc)
            headless = argv[++i];
        else if (arg == "--script" && i + 1 < argc)
            script = argv[++i];
        else if (arg == "--device" && i + 1 < argc)
            device = argv[++i];
        else {
            std::fprintf(stderr, "usage: uidemo [--headless out.png] [--script steps.txt] [--device name]\n");
            return 2;
        }
    }
    if (!headless.empty() || !script.empty()) {
        ui::Driver driver({ui::Device::named(device), true});
        // For a script the scene is built only when the launch handler runs; the plain screenshot
        // path below calls buildScene itself. The lambda refers to driver, which lives until the
        // end of this block.
        driver.setLaunchHandler([&] { buildScene(driver.mainWindow()); });
        // The script comes first: when both options are given, the branch returns before the
        // --headless file would be saved.
        if (!script.empty()) {
            std::ifstream in(script);
            if (!in) {
                std::fprintf(stderr, "cannot read %s\n", script.c_str());
                return 1;
            }
            return driver.runScript(in, std::cout) == 0 ? 0 : 1;
        }
        buildScene(driver.mainWindow());
        // Moves the scene on before the picture is taken, so the spinner is caught partway through
        // its first turn of 2 seconds.
        driver.wait(0.3);
        return driver.saveScreenshot(headless) ? 0 : 1;
    }
    ui::SDLHost host({ui::Device::named(device), "Sarvik UI demo"});
    // Checked before a window is made or a scene built, so a host that could not start ends here
    // with its own error text and exit code 1.
    if (!host.isValid()) {
        std::fprintf(stderr, "no window: %s\n", host.error().c_str());
        return 1;
    }
    // This pointer keeps the window alive for as long as run() goes on.
    auto window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    buildScene(*window);
    host.run();
    return 0;
}
