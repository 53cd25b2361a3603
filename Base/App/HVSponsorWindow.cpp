#include "Base/App/HVSponsorWindow.h"

#include "Base/Model/HVEvent.h"
#include "Base/UI/HVImageLoading.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"

std::shared_ptr<HVSponsorWindow> HVSponsorWindow::create(const ui::Rect& frame) {
    auto window = std::make_shared<HVSponsorWindow>(frame);
    window->build();
    return window;
}

HVSponsorWindow::HVSponsorWindow(const ui::Rect& frame) : ui::Window(frame) {
    setWindowLevel(ui::Window::LevelStatusBar + 2);
    setBackgroundColor(ui::Color::black());
    setHidden(true);
}

HVSponsorWindow::~HVSponsorWindow() {
    if (m_timer)
        m_timer->invalidate();
    if (m_screenObserver)
        ui::Screen::main().removeChangeObserver(m_screenObserver);
}

void HVSponsorWindow::build() {
    auto view = ui::View::make(bounds());
    view->setBackgroundColor(ui::Color::black());
    view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    addSubview(view);
    m_view = view;
    auto imageView = ui::View::make<ui::ImageView>(view->bounds());
    imageView->setUserInteractionEnabled(true);
    imageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    imageView->setBackgroundColor(ui::Color::black());
    imageView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    imageView->setAccessibilityIdentifier("HVSponsorWindow.image");
    view->addSubview(imageView);
    m_imageView = imageView;
    didChangeStatusBarFrame();
    std::weak_ptr<HVSponsorWindow> weak = std::static_pointer_cast<HVSponsorWindow>(shared_from_this());
    m_screenObserver = ui::Screen::main().addChangeObserver([weak] {
        if (auto window = weak.lock())
            window->didChangeStatusBarFrame();
    });
}

void HVSponsorWindow::addTapButton() {
    auto imageView = m_imageView.lock();
    if (!imageView || m_hasButton)
        return;
    m_hasButton = true;
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setFrame(imageView->bounds());
    button->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    button->setAccessibilityLabel("Sponsor");
    std::weak_ptr<HVSponsorWindow> weak = std::static_pointer_cast<HVSponsorWindow>(shared_from_this());
    button->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto window = weak.lock())
                window->sponsorTap();
        },
        ui::ControlEventTouchUpInside);
    imageView->addSubview(button);
}

void HVSponsorWindow::setEvent(std::shared_ptr<HVEvent> event) {
    if (event == m_event)
        return;
    m_event = std::move(event);
    if (!m_event)
        return;
    if (!m_event->sponsorTime().isNull())
        m_duration = m_event->sponsorTimeValue();
    if (auto pair = HVImagePair(m_event->sponsorImage()))
        std::tie(m_portraitURL, m_landscapeURL) = *pair;
    if (!m_event->sponsorLink().empty())
        addTapButton();
}

void HVSponsorWindow::setHandler(HVSplashLink handler) {
    m_duration = handler.duration;
    if (auto pair = HVImagePair(handler.image))
        std::tie(m_portraitURL, m_landscapeURL) = *pair;
    bool tappable = static_cast<bool>(handler.tap);
    m_handler = std::move(handler);
    if (tappable)
        addTapButton();
}

void HVSponsorWindow::didChangeStatusBarFrame() {
    // Our windows follow the screen's orientation themselves: the content stays upright.
    setFrame(ui::Screen::main().bounds());
    if (auto view = m_view.lock())
        view->setFrame(bounds());
    updateBgImage();
}

void HVSponsorWindow::updateBgImage() {
    if (auto imageView = m_imageView.lock()) {
        bool landscape = ui::isLandscape(ui::Screen::main().orientation());
        hv_setImageWithURL(imageView, landscape ? m_landscapeURL : m_portraitURL);
    }
}

void HVSponsorWindow::show() {
    updateBgImage();
    if (m_timer)
        m_timer->invalidate();
    std::weak_ptr<HVSponsorWindow> weak = std::static_pointer_cast<HVSponsorWindow>(shared_from_this());
    // The timer keeps the window alive until it hides it.
    auto self = std::static_pointer_cast<HVSponsorWindow>(shared_from_this());
    m_timer = fnd::RunLoop::main().addTimer(m_duration, false, [self](fnd::Timer&) { self->hide(); });
    makeKeyAndVisible();
    if (auto view = m_view.lock())
        view->setAlpha(1);
}

void HVSponsorWindow::hide() {
    // The completion link runs only when the time ran out.
    bool runComplete = m_timer && m_handler && m_handler->complete;
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    auto self = std::static_pointer_cast<HVSponsorWindow>(shared_from_this());
    auto view = m_view.lock();
    ui::View::animate(
        0.2, 0, 0,
        [view] {
            if (view)
                view->setAlpha(0);
        },
        [self, runComplete](bool) {
            self->setHidden(true);
            if (runComplete && self->m_handler && self->m_handler->complete)
                self->m_handler->complete();
        });
}

void HVSponsorWindow::sponsorTap() {
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    if (m_handler) {
        handleTap();
        return;
    }
    m_alert = ui::AlertView::make("", fnd::localizedString("global_exit_to_follow_link"),
                                  fnd::localizedString("global_cancel"),
                                  std::vector<std::string>{fnd::localizedString("global_ok")});
    m_sponsorWindow = std::static_pointer_cast<HVSponsorWindow>(shared_from_this());
    m_alert->onDismiss = [this](ui::AlertView& alert, int index) {
        auto keep = m_sponsorWindow;
        hide();
        m_sponsorWindow.reset();
        if (index != alert.cancelButtonIndex() && m_event && !m_event->sponsorLink().empty())
            ui::Application::shared().openURL(m_event->sponsorLink());
        fnd::RunLoop::main().post([old = std::move(m_alert)] {});
    };
    m_alert->show();
}

void HVSponsorWindow::handleTap() {
    hide();
    if (m_handler && m_handler->tap)
        m_handler->tap();
}
