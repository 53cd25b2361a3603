// The window of the rich text view's lenses: one shared by every text view, above the others at the status
// bar's level, shown while a loupe or magnifier is up.
#pragma once

#include "Platform/UI/Window.h"

#include <memory>

class TroviLensView;

class TroviTextWindow : public ui::Window {
public:
    enum Type { Loupe = 0, Magnifier = 1 };
    enum SelectionType { MovingStart = 0, MovingEnd = 1 };

    // A new window kept among the application's windows for good, for every text view to find.
    static std::shared_ptr<TroviTextWindow> make(const gfx::Rect& frame);

    explicit TroviTextWindow(const gfx::Rect& frame);

    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    int selectionType() const { return m_selectionType; }
    void setSelectionType(int type) { m_selectionType = type; }
    bool isShowing() const { return m_showing; }
    std::shared_ptr<TroviLensView> lensView() const { return m_lens; }

    // Animates the lens in above the rectangle (window coordinates), then fills it from the content view.
    void showFromView(ui::View& contentView, const gfx::Rect& rect);
    // Moves the shown lens to the rectangle and refreshes its picture.
    void renderWithContentView(ui::View& contentView, const gfx::Rect& rect);
    // Animates the lens out and hides the window.
    void hide();
    // Matches the window to the screen.
    void updateWindowTransform();
    // The picture of the content view around the rectangle (window coordinates), at the lens's size.
    gfx::ImagePtr screenshotFromCaretFrame(const gfx::Rect& rect, ui::View& contentView, bool scale) const;

    void layoutSubviews() override;
    std::string className() const override { return "TroviTextWindow"; }

private:
    int m_type = Loupe;
    int m_selectionType = MovingStart;
    bool m_showing = false;
    std::shared_ptr<TroviLensView> m_lens;
};
