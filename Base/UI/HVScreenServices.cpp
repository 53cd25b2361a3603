/*
 * Holds the process-wide services object and the default answers that need other libraries. One
 * mutex guards the pointer, which both accessors reach through the same function-local static;
 * callers get a shared copy, so a screen keeps its object alive when another is installed. The
 * item lookup asks the virtual managedObjectContext(), so a subclass that supplies a context gets
 * a working lookup without overriding it.
 */
#include "Base/UI/HVScreenServices.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Network/HVEventManager.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <mutex>

namespace {

std::mutex servicesMutex;
std::shared_ptr<HVScreenServices>& installedScreenServices() {
    static std::shared_ptr<HVScreenServices> services;
    return services;
}

} // namespace

std::shared_ptr<HVScreenServices> HVScreenServices::shared() {
    std::lock_guard lock(servicesMutex);
    // Made on first use and again after setShared(nullptr), which is how null brings the default
    // back.
    if (!installedScreenServices())
        installedScreenServices() = std::make_shared<HVScreenServices>();
    return installedScreenServices();
}

void HVScreenServices::setShared(std::shared_ptr<HVScreenServices> services) {
    std::lock_guard lock(servicesMutex);
    installedScreenServices() = std::move(services);
}

std::shared_ptr<HVAppConfig> HVScreenServices::config() const {
    return HVAppConfig::current();
}

std::shared_ptr<store::Object> HVScreenServices::itemOfType(std::string_view entityName,
                                                           std::int64_t identifier) const {
    auto context = managedObjectContext();
    return context ? HVEventManager::itemOfType(*context, entityName, identifier) : nullptr;
}

std::shared_ptr<ui::NavigationController> HVScreenServices::navigationController() const {
    for (ui::Window* window : ui::Application::shared().windows())
        if (auto navigation =
                std::dynamic_pointer_cast<ui::NavigationController>(ui::ViewController::rootViewController(*window)))
            return navigation;
    return nullptr;
}
