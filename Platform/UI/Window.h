// A window: the root of a view tree on the screen, with a level, key status, first responder and touches.
#pragma once

#include "Platform/UI/View.h"

#include <functional>
#include <map>
#include <vector>

namespace ui {

class Window : public View {
public:
    // Levels as the platform orders them: higher levels stand above.
    static constexpr double LevelNormal = 0;
    static constexpr double LevelStatusBar = 1000;
    static constexpr double LevelAlert = 2000;

    explicit Window(const Rect& frame);
    ~Window() override;

    double windowLevel() const { return level_; }
    void setWindowLevel(double level);

    bool isKeyWindow() const;
    void makeKeyWindow();
    // Key and shown (not hidden).
    void makeKeyAndVisible();

    // The view that fills the window (a view controller's view, set by the controller layer).
    ViewPtr rootView() const { return rootView_; }
    void setRootView(const ViewPtr& view);

    Responder* firstResponder() const { return firstResponder_; }
    void setFirstResponder(Responder* responder) { firstResponder_ = responder; }

    // Touches in window coordinates, by finger id: began hit-tests, the others follow the touch's view.
    void sendTouch(int finger, Touch::Phase phase, Point location, double timestamp);
    // Hooks that see every touch before the views do (gesture recognisers); returning true keeps the
    // touch from the views.
    using TouchObserver = std::function<bool(const Touch& touch, const Event& event)>;
    std::size_t addTouchObserver(TouchObserver observer);
    void removeTouchObserver(std::size_t id);
    // Cancels the touches in progress (a gesture took over, the app left the foreground).
    void cancelTouches();

    // Redraw bookkeeping: areas that changed since the last frame, in window coordinates.
    void invalidateRect(const Rect& rect);
    void invalidateAll();
    const std::vector<Rect>& dirtyRects() const { return dirty_; }
    bool needsDisplayAll() const { return dirtyAll_; }
    void clearDirty();

    // Lays out the whole tree now, as before each frame.
    void layoutTree() { layoutIfNeeded(); }

private:
    double level_ = LevelNormal;
    ViewPtr rootView_;
    Responder* firstResponder_ = nullptr;
    std::map<int, std::shared_ptr<Touch>> touches_;
    std::vector<std::pair<std::size_t, TouchObserver>> observers_;
    std::size_t nextObserver_ = 1;
    std::vector<Rect> dirty_;
    bool dirtyAll_ = true;
};

} // namespace ui
