#include "Base/UI/TroviTextWindow.h"
#include "Base/UI/TroviLensView.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Application.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The windows made, kept for the life of the process as the platform keeps its windows.
std::vector<std::shared_ptr<TroviTextWindow>>& madeWindows() {
    static auto* windows = new std::vector<std::shared_ptr<TroviTextWindow>>();
    return *windows;
}

double floorf(double v) {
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
    if (m_showing)
        return;
    if (!m_lens) {
        if (m_type == Magnifier)
            m_lens = std::make_shared<TroviMagnifyView>();
        else
            m_lens = std::make_shared<TroviLoupeView>();
        addSubview(m_lens);
    }
    gfx::Size size = m_lens->bounds().size;
    double x = floorf(rect.minX() - size.width / 2);
    double y = floorf(rect.minY() - size.height);
    if (m_type == Magnifier) {
        x += 2;
        y = std::max(y + 8, 0.0);
    } else {
        y = std::max(y - 10, -40.0);
    }
    m_lens->setTransform(gfx::AffineTransform::identity());
    m_lens->setFrame({x, y + size.height / 2, size.width, size.height});
    m_lens->setTransform(gfx::AffineTransform::scaling(0.01, 0.01));
    m_lens->setAlpha(0.01);
    // Shown while a lens is up, so that the user sees it.
    setHidden(false);

    auto lens = m_lens;
    std::weak_ptr<TroviTextWindow> weak = std::static_pointer_cast<TroviTextWindow>(shared_from_this());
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
            self->m_showing = true;
            fnd::RunLoop::main().post([weak, content, rect] {
                auto window = weak.lock();
                auto view = content.lock();
                if (window && view)
                    window->renderWithContentView(*view, rect);
            });
        });
}

void TroviTextWindow::renderWithContentView(ui::View& contentView, const gfx::Rect& rect) {
    if (!m_showing || !m_lens)
        return;
    gfx::Size size = m_lens->bounds().size;
    double x = floorf(rect.minX() + rect.width() / 2 - size.width / 2);
    double y = floorf(rect.minY() - size.height);
    y = m_type == Magnifier ? std::max(y, 0.0) : std::max(y - 10, -40.0);
    m_lens->setFrame({x, y, size.width, size.height});
    m_lens->setContentImage(screenshotFromCaretFrame(rect, contentView, m_type == Magnifier));
}

gfx::ImagePtr TroviTextWindow::screenshotFromCaretFrame(const gfx::Rect& rect, ui::View& contentView,
                                                        bool scale) const {
    (void)scale; // both lenses show the text at its own size
    if (!m_lens)
        return nullptr;
    gfx::Size size = m_lens->bounds().size;
    // Both windows cover the screen from its origin, so window coordinates are the same in each.
    gfx::Rect r = contentView.convertRectFrom(rect, nullptr);
    // The loupe looks at the text 20 points above the finger, where the caret goes; the magnifier at the
    // edge it moves.
    gfx::Point focus = m_type == Magnifier ? gfx::Point{r.x(), r.midY()} : gfx::Point{r.x(), r.y() - 20};
    gfx::BitmapContext context(size, ui::Screen::main().scale());
    context.setFillColor(gfx::Color::white());
    context.fillRect({{0, 0}, size});
    context.translate(size.width / 2 - focus.x, size.height / 2 - focus.y);
    contentView.layer().renderInContext(context);
    return context.makeImage();
}

void TroviTextWindow::hide() {
    if (!m_lens)
        return;
    auto lens = m_lens;
    gfx::Rect frame = lens->frame();
    gfx::Point center = lens->center();
    std::weak_ptr<TroviTextWindow> weak = std::static_pointer_cast<TroviTextWindow>(shared_from_this());
    ui::View::animate(
        0.15,
        [lens, frame, center] {
            lens->setFrame({std::floor(center.x - frame.width() / 2), center.y, frame.width(), frame.height()});
            lens->setTransform(gfx::AffineTransform::scaling(0.01, 0.01));
        },
        [weak, lens](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            self->m_showing = false;
            lens->removeFromSuperview();
            if (self->m_lens == lens)
                self->m_lens.reset();
            self->setWindowLevel(LevelNormal);
            self->setHidden(true);
        });
}

void TroviTextWindow::updateWindowTransform() {
    // Our windows take the turned screen's bounds instead of a rotation of their own.
    setFrame(ui::Screen::main().bounds());
}

void TroviTextWindow::layoutSubviews() {
    ui::Window::layoutSubviews();
    updateWindowTransform();
}
