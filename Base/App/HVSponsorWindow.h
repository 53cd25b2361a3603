// A sponsor image over everything for a while: on return to the foreground when the event asks for it, and
// for a splash link received while the application runs. A tap asks to follow the sponsor's link.
#pragma once

#include "Base/App/HVSplashViewController.h"
#include "Platform/UI/Window.h"

class HVEvent;
namespace ui {
class AlertView;
class ImageView;
} // namespace ui

class HVSponsorWindow : public ui::Window {
public:
    static std::shared_ptr<HVSponsorWindow> create(const ui::Rect& frame);
    explicit HVSponsorWindow(const ui::Rect& frame);
    ~HVSponsorWindow() override;

    const std::shared_ptr<HVEvent>& event() const { return event_; }
    void setEvent(std::shared_ptr<HVEvent> event);
    const std::optional<HVSplashLink>& handler() const { return handler_; }
    void setHandler(HVSplashLink handler);

    double duration() const { return duration_; }
    const std::string& portraitURL() const { return portraitURL_; }
    const std::string& landscapeURL() const { return landscapeURL_; }
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    bool isShowing() const { return timer_ != nullptr; }

    void show();
    void hide();
    void sponsorTap();
    void handleTap();
    void updateBgImage();
    void didChangeStatusBarFrame();

    std::string className() const override { return "HVSponsorWindow"; }

private:
    void build();
    void addTapButton();

    std::shared_ptr<HVEvent> event_;
    std::optional<HVSplashLink> handler_;
    std::weak_ptr<ui::View> view_;
    std::weak_ptr<ui::ImageView> imageView_;
    double duration_ = 3.0;
    std::string portraitURL_, landscapeURL_;
    std::shared_ptr<fnd::Timer> timer_;
    // Held only while the confirmation alert is up.
    std::shared_ptr<HVSponsorWindow> sponsorWindow_;
    std::shared_ptr<ui::AlertView> alert_;
    std::size_t screenObserver_ = 0;
    bool hasButton_ = false;
};
