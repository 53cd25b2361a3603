#include "Base/UI/HVScreenServices.h"

#include "Base/Core/HVAppConfig.h"

#include <mutex>

namespace {

std::mutex servicesMutex;
std::shared_ptr<HVScreenServices>& installed() {
    static std::shared_ptr<HVScreenServices> services;
    return services;
}

} // namespace

std::shared_ptr<HVScreenServices> HVScreenServices::shared() {
    std::lock_guard lock(servicesMutex);
    if (!installed())
        installed() = std::make_shared<HVScreenServices>();
    return installed();
}

void HVScreenServices::setShared(std::shared_ptr<HVScreenServices> services) {
    std::lock_guard lock(servicesMutex);
    installed() = std::move(services);
}

std::shared_ptr<HVAppConfig> HVScreenServices::config() const {
    return HVAppConfig::current();
}
