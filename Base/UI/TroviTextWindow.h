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

    int type() const { return type_; }
    void setType(int type) { type_ = type; }
    int selectionType() const { return selectionType_; }
    void setSelectionType(int type) { selectionType_ = type; }
    bool isShowing() const { return showing_; }
    std::shared_ptr<TroviLensView> lensView() const { return lens_; }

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
    int type_ = Loupe;
    int selectionType_ = MovingStart;
    bool showing_ = false;
    std::shared_ptr<TroviLensView> lens_;
};
