#include "Base/UI/HVSocialSharing.h"

#include "Platform/Foundation/Log.h"

namespace {

HVSocialNetworkSelectionFactory& selectionFactory() {
    static HVSocialNetworkSelectionFactory factory;
    return factory;
}

HVTextEditFactory& textEditFactory() {
    static HVTextEditFactory factory;
    return factory;
}

} // namespace

void setSocialNetworkSelectionFactory(HVSocialNetworkSelectionFactory factory) {
    selectionFactory() = std::move(factory);
}

void setTextEditFactory(HVTextEditFactory factory) {
    textEditFactory() = std::move(factory);
}

std::shared_ptr<HVViewController> socialNetworkSelectionViewController(const HVSocialNetworkSelectionRequest& request) {
    if (!selectionFactory()) {
        fnd::log("No social network list to show");
        return nullptr;
    }
    auto factory = selectionFactory();
    return factory(request);
}

std::shared_ptr<HVViewController> textEditViewController(const HVTextEditRequest& request) {
    if (!textEditFactory()) {
        fnd::log("No message composer to show");
        return nullptr;
    }
    auto factory = textEditFactory();
    return factory(request);
}
