#include "Base/UI/HVScreenServices.h"

#include "Base/Core/HVAppConfig.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"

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

std::shared_ptr<store::Object> HVScreenServices::itemOfType(std::string_view entityName,
                                                           std::int64_t identifier) const {
    auto context = managedObjectContext();
    if (!context || !context->entity(entityName))
        return nullptr;
    store::FetchRequest request{std::string(entityName)};
    request.predicate = store::Predicate::format("id == %@", identifier);
    std::string error;
    auto results = context->fetch(request, &error);
    if (!error.empty() || results.empty())
        return nullptr;
    return results.back();
}
