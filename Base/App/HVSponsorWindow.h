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

    const std::shared_ptr<HVEvent>& event() const { return m_event; }
    void setEvent(std::shared_ptr<HVEvent> event);
    const std::optional<HVSplashLink>& handler() const { return m_handler; }
    void setHandler(HVSplashLink handler);

    double duration() const { return m_duration; }
    const std::string& portraitURL() const { return m_portraitURL; }
    const std::string& landscapeURL() const { return m_landscapeURL; }
    std::shared_ptr<ui::ImageView> imageView() const { return m_imageView.lock(); }
    bool isShowing() const { return m_timer != nullptr; }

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

    std::shared_ptr<HVEvent> m_event;
    std::optional<HVSplashLink> m_handler;
    std::weak_ptr<ui::View> m_view;
    std::weak_ptr<ui::ImageView> m_imageView;
    double m_duration = 3.0;
    std::string m_portraitURL, m_landscapeURL;
    std::shared_ptr<fnd::Timer> m_timer;
    // Held only while the confirmation alert is up.
    std::shared_ptr<HVSponsorWindow> m_sponsorWindow;
    std::shared_ptr<ui::AlertView> m_alert;
    std::size_t m_screenObserver = 0;
    bool m_hasButton = false;
};
