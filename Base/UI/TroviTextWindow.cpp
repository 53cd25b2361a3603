#include "Base/UI/TroviTextWindow.h"
#include "Base/UI/TroviLensView.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Application.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The windows made, kept for the life of the process as the platform keeps its windows.
std::vector<std::shared_ptr<TroviTextWindow>>& madeWindows() {
    static auto* windows = new std::vector<std::shared_ptr<TroviTextWindow>>();
    return *windows;
}

double floorToFloat(double v) {
    return std::floor(float(v));
}

} // namespace

std::shared_ptr<TroviTextWindow> TroviTextWindow::make(const gfx::Rect& frame) {
    auto window = std::make_shared<TroviTextWindow>(frame);
    madeWindows().push_back(window);
    return window;
}

TroviTextWindow::TroviTextWindow(const gfx::Rect& frame) : ui::Window(frame) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    // The lenses only show: touches go on to the windows below.
    setUserInteractionEnabled(false);
}

void TroviTextWindow::showFromView(ui::View& contentView, const gfx::Rect& rect) {
    if (showing_)
        return;
    if (!lens_) {
        if (type_ == Magnifier)
            lens_ = std::make_shared<TroviMagnifyView>();
        else
            lens_ = std::make_shared<TroviLoupeView>();
        addSubview(lens_);
    }
    gfx::Size size = lens_->bounds().size;
    double x = floorToFloat(rect.minX() - size.width / 2);
    double y = floorToFloat(rect.minY() - size.height);
    if (type_ == Magnifier) {
        x += 2;
        y = std::max(y + 8, 0.0);
    } else {
        y = std::max(y - 10, -40.0);
    }
    lens_->setTransform(gfx::AffineTransform::identity());
    lens_->setFrame({x, y + size.height / 2, size.width, size.height});
    lens_->setTransform(gfx::AffineTransform::scaling(0.01, 0.01));
    lens_->setAlpha(0.01);
    // Shown while a lens is up, so that the user sees it.
    setHidden(false);

    auto lens = lens_;
    auto weak = fnd::weakSelf(this);
    std::weak_ptr<ui::View> content = contentView.weak_from_this();
    ui::View::animate(
        0.15,
        [lens, x, y, size] {
            lens->setAlpha(1);
            lens->setTransform(gfx::AffineTransform::identity());
            lens->setFrame({x, y, size.width, size.height});
        },
        [weak, content, rect](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            self->showing_ = true;
            fnd::RunLoop::main().post([weak, content, rect] {
                auto window = weak.lock();
                auto view = content.lock();
                if (window && view)
                    window->renderWithContentView(*view, rect);
            });
        });
}

void TroviTextWindow::renderWithContentView(ui::View& contentView, const gfx::Rect& rect) {
    if (!showing_ || !lens_)
        return;
    gfx::Size size = lens_->bounds().size;
    double x = floorToFloat(rect.minX() + rect.width() / 2 - size.width / 2);
    double y = floorToFloat(rect.minY() - size.height);
    y = type_ == Magnifier ? std::max(y, 0.0) : std::max(y - 10, -40.0);
    lens_->setFrame({x, y, size.width, size.height});
    lens_->setContentImage(screenshotFromCaretFrame(rect, contentView, type_ == Magnifier));
}

gfx::ImagePtr TroviTextWindow::screenshotFromCaretFrame(const gfx::Rect& rect, ui::View& contentView,
                                                        bool scale) const {
    (void)scale; // both lenses show the text at its own size
    if (!lens_)
        return nullptr;
    gfx::Size size = lens_->bounds().size;
    // Both windows cover the screen from its origin, so window coordinates are the same in each.
    gfx::Rect r = contentView.convertRectFrom(rect, nullptr);
    // The loupe looks at the text 20 points above the finger, where the caret goes; the magnifier at the
    // edge it moves.
    gfx::Point focus = type_ == Magnifier ? gfx::Point{r.x(), r.midY()} : gfx::Point{r.x(), r.y() - 20};
    gfx::BitmapContext context(size, ui::Screen::main().scale());
    context.setFillColor(gfx::Color::white());
    context.fillRect({{0, 0}, size});
    context.translate(size.width / 2 - focus.x, size.height / 2 - focus.y);
    contentView.layer().renderInContext(context);
    return std::move(context).takeImage();
}

void TroviTextWindow::hide() {
    if (!lens_)
        return;
    auto lens = lens_;
    gfx::Rect frame = lens->frame();
    gfx::Point center = lens->center();
    ui::View::animate(
        0.15,
        [lens, frame, center] {
            lens->setFrame({std::floor(center.x - frame.width() / 2), center.y, frame.width(), frame.height()});
            lens->setTransform(gfx::AffineTransform::scaling(0.01, 0.01));
        },
        fnd::bindWeak(this, [lens](TroviTextWindow& self, bool) {
            self.showing_ = false;
            lens->removeFromSuperview();
            if (self.lens_ == lens)
                self.lens_.reset();
            self.setWindowLevel(LevelNormal);
            self.setHidden(true);
        }));
}

void TroviTextWindow::updateWindowTransform() {
    // Our windows take the turned screen's bounds instead of a rotation of their own.
    setFrame(ui::Screen::main().bounds());
}

void TroviTextWindow::layoutSubviews() {
    ui::Window::layoutSubviews();
    updateWindowTransform();
}
