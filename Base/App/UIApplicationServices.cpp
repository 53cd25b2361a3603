/*
 * Fills a table of callbacks with lambdas that forward to the platform's shared application and to
 * its notification centre. The lambdas capture nothing from this function, so the returned table
 * can outlive the call.
 */
#include "Base/App/UIApplicationServices.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/Application.h"

#include <vector>

HVApplicationServices uiApplicationServices() {
    HVApplicationServices services;
    services.beginBackgroundTask = [](const std::string& name, std::function<void()> expiry) {
        return ui::Application::shared().beginBackgroundTask(name, std::move(expiry));
    };
    services.endBackgroundTask = [](std::size_t task) { ui::Application::shared().endBackgroundTask(task); };
    // Through the notification centre, which hears of a move after the application's own observers.
    services.observeBackground = [](std::function<void(bool)> observer) -> std::shared_ptr<void> {
        auto& center = fnd::NotificationCenter::defaultCenter();
        // Both registrations go into one shared vector returned as an untyped pointer, so the
        // tokens in it live until the caller drops the last copy.
        auto tokens = std::make_shared<std::vector<fnd::ObserverToken>>();
        tokens->push_back(center.addObserver(ui::WillEnterForegroundNotification, nullptr,
                                             [observer](const fnd::Notification&) { observer(false); }));
        // True means the application went to the background, false that it is coming back.
        tokens->push_back(center.addObserver(ui::DidEnterBackgroundNotification, nullptr,
                                             [observer](const fnd::Notification&) { observer(true); }));
        return tokens;
    };
    return services;
}
