#include "Base/UI/HVPicturePagerOpener.h"

#include "Base/Model/EventModel.h"
#include "Base/Model/HVMedium.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

namespace {

HVPicturePagerFactory& installedPicturePagerFactory() {
    static HVPicturePagerFactory factory;
    return factory;
}

HVVideoScreenFactory& installedVideoFactory() {
    static HVVideoScreenFactory factory;
    return factory;
}

} // namespace

void setPicturePagerFactory(HVPicturePagerFactory factory) {
    installedPicturePagerFactory() = std::move(factory);
}

std::shared_ptr<HVViewController> picturePagerViewController(const HVPicturePagerRequest& request) {
    if (!installedPicturePagerFactory()) {
        fnd::log("No picture pager for {} pictures", request.media.size());
        return nullptr;
    }
    auto factory = installedPicturePagerFactory();
    return factory(request);
}

std::shared_ptr<store::Context> presentPicturePager(HVViewController& screen,
                                                   const std::vector<HVPictureAddresses>& pictures,
                                                   std::size_t index, const std::string& title) {
    auto context = store::Context::create(store::Coordinator::create(eventModel()));
    HVPicturePagerRequest request;
    request.module = screen.module();
    request.mediumIndex = index;
    for (const auto& picture : pictures) {
        auto medium = HVMedium::insertInManagedObjectContext(*context);
        medium->setThumb(picture.thumb);
        medium->setPath(picture.path);
        medium->setType("picture");
        request.media.push_back(medium);
    }
    auto pager = picturePagerViewController(request);
    if (!pager)
        return nullptr;
    if (!title.empty())
        pager->setTitle(title);
    pager->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    screen.presentModal(pager);
    return context;
}

void setVideoScreenFactory(HVVideoScreenFactory factory) {
    installedVideoFactory() = std::move(factory);
}

std::shared_ptr<HVViewController> videoViewController(const HVVideoRequest& request) {
    if (!installedVideoFactory()) {
        fnd::log("No video screen for {}", request.path);
        return nullptr;
    }
    auto factory = installedVideoFactory();
    return factory(request);
}
