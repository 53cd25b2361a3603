/*
 * Holds the one set of application services shared by the process, guarded by a mutex. Callers
 * receive a copy, so its functions run without the lock.
 */
#include "Base/Network/HVApplicationServices.h"

#include <mutex>

namespace {

std::mutex servicesMutex;
HVApplicationServices& installed() {
    static HVApplicationServices services;
    return services;
}

} // namespace

HVApplicationServices HVApplicationServices::current() {
    std::lock_guard lock(servicesMutex);
    return installed();
}

void HVApplicationServices::setCurrent(HVApplicationServices services) {
    std::lock_guard lock(servicesMutex);
    installed() = std::move(services);
}
