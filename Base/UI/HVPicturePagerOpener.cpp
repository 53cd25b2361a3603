#include "Base/UI/HVPicturePagerOpener.h"

#include "Platform/Foundation/Log.h"

namespace {

HVPicturePagerFactory& installedFactory() {
    static HVPicturePagerFactory factory;
    return factory;
}

} // namespace

void setPicturePagerFactory(HVPicturePagerFactory factory) {
    installedFactory() = std::move(factory);
}

std::shared_ptr<HVViewController> picturePagerViewController(const HVPicturePagerRequest& request) {
    if (!installedFactory()) {
        fnd::log("No picture pager for {} pictures", request.media.size());
        return nullptr;
    }
    auto factory = installedFactory();
    return factory(request);
}
