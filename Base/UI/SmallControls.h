// Small shared views: an alert that reports the pressed button to a callback, an alert with a progress bar,
// panes side by side or stacked, and the dot that marks something unread.
#pragma once

#include "Platform/UI/AlertView.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class HVAlertView : public ui::AlertView {
public:
    HVAlertView(std::string title, std::string message, std::string cancelButtonTitle,
                const std::vector<std::string>& otherButtonTitles);
    // Called once per dismissal with (cancel pressed, pressed index), then forgotten.
    void setCompletion(std::function<void(bool cancelled, long index)> completion);

private:
    std::function<void(bool, long)> m_completion;
};

class HVProgressAlertView : public ui::AlertView {
public:
    HVProgressAlertView(std::string title, const std::string& message, std::string cancelButtonTitle,
                        const std::vector<std::string>& otherButtonTitles);
    std::shared_ptr<ui::ProgressView> progressView() const { return m_progress; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ProgressView> m_progress;
};

class HVSplitView : public ui::View {
public:
    explicit HVSplitView(const gfx::Rect& frame = {});
    bool verticalSplit() const { return m_vertical; }
    void setVerticalSplit(bool vertical) {
        m_vertical = vertical;
        setNeedsLayout();
    }
    unsigned margin() const { return m_margin; }
    void setMargin(unsigned margin) {
        m_margin = margin;
        setNeedsLayout();
    }
    std::shared_ptr<ui::View> zoomedView() const { return m_zoomed; }
    // Toggles the zoom of a pane over the whole view.
    void zoomSubview(const std::shared_ptr<ui::View>& pane, double duration);
    void layoutSubviews() override;
    void didAddSubview(ui::View* subview) override;
    void willRemoveSubview(ui::View* subview) override;
    std::string className() const override { return "HVSplitView"; }

private:
    void placePanes();
    // The panes in the order they were added: bringing the zoomed pane to the front keeps its place.
    std::vector<ui::View*> m_panes;
    bool m_vertical = false;
    unsigned m_margin = 0;
    std::shared_ptr<ui::View> m_zoomed;
    bool m_animating = false;
};

class HVUnreadIndicatorView : public ui::View {
public:
    explicit HVUnreadIndicatorView(const gfx::Rect& frame = {});
    double radius = 3;
    std::optional<gfx::Color> dotColor = gfx::Color::rgb(0, 0.478, 1);
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
    std::string className() const override { return "HVUnreadIndicatorView"; }
};
