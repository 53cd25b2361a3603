#include "Modules/Media/MediaScreens.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMediaCounts.h"
#include "Base/Model/HVPhotoBoothModule.h"
#include "Base/UI/HVMediaPicturesViewController.h"
#include "Base/UI/HVPicturePagerOpener.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVViewController.h"
#include "Modules/Media/HVMediaCategoriesViewController.h"
#include "Modules/Media/HVMediaGridViewController.h"
#include "Modules/Media/HVMediaItems.h"
#include "Modules/Media/HVMediaVideoViewController.h"
#include "Modules/Media/HVMediaViewController.h"
#include "Modules/Media/HVPhotoBoothViewController.h"
#include "Platform/Store/Context.h"

#include <string>
#include <vector>

namespace {

std::shared_ptr<store::Context> mainContext() {
    auto services = HVScreenServices::shared();
    return services ? services->managedObjectContext() : nullptr;
}

// The screen of a type: its categories when some category holds items of it, else the list (videos) or the
// grid of all its items. The grid and the categories carry the statistic and page the menu sends.
std::shared_ptr<HVViewController> mediaPageWithType(const std::string& type) {
    std::shared_ptr<HVViewController> page;
    bool categorised = numberOfMediaCategoryWithType(mainContext(), type) > 0;
    if (categorised)
        page = std::make_shared<HVMediaCategoriesViewController>(type);
    else if (type == HVMediaTypeMovie)
        page = std::make_shared<HVMediaViewController>(type);
    else
        page = std::make_shared<HVMediaGridViewController>(type);
    if (categorised || type != HVMediaTypeMovie)
        page->analytics.pageStatistic =
            HVPageStatistic{mediaStatCode(type), "Accueil", 8, {mediaKindName(type)}};
    return page;
}

// The pager of the screens outside the media module (a card's pictures): addresses, on the caller's module.
std::shared_ptr<HVViewController> makePicturePager(const HVPicturePagerRequest& request) {
    auto pager = std::make_shared<HVMediaPicturesViewController>();
    pager->setMedia(request.media);
    pager->setMediumIndex(request.mediumIndex);
    pager->setType(HVMediaPicturesViewControllerType::Distant);
    if (request.module)
        pager->setModule(request.module);
    return pager;
}

// The video screen of the screens outside the media module (a video in an entity's gallery).
std::shared_ptr<HVViewController> makeVideoScreen(const HVVideoRequest& request) {
    auto video = std::make_shared<HVMediaVideoViewController>();
    video->setPath(request.path);
    if (request.module)
        video->setModule(request.module);
    return video;
}

// Opens the photo booth of the module; nothing without one.
void goToPhotoboothWithModule(HVViewController& caller, const std::shared_ptr<HVPhotoBoothModule>& module) {
    if (auto booth = HVPhotoBoothViewController::initWithModule(module))
        caller.pushScreen(booth, &caller);
}

} // namespace

void registerMediaScreens(HVScreenRegistry& registry) {
    registry.addPages("media", [](HVViewController&) {
        std::vector<std::shared_ptr<HVViewController>> pages;
        for (std::string_view type : {HVMediaTypePicture, HVMediaTypeMovie, HVMediaTypeOther})
            if (numberOfMediaWithType(mainContext(), std::string(type)) > 0)
                pages.push_back(mediaPageWithType(std::string(type)));
        return pages;
    });
    registry.add("goToPhotobooth", [](HVViewController& caller) {
        auto module = std::dynamic_pointer_cast<HVPhotoBoothModule>(caller.module());
        if (!module)
            if (auto event = caller.event())
                module = std::dynamic_pointer_cast<HVPhotoBoothModule>(event->moduleWithName("photobooth"));
        goToPhotoboothWithModule(caller, module);
    });
    registry.add("goToPhotoboothWithModuleId:", [](HVViewController& caller, const std::string& moduleId,
                                                   HVViewController*) {
        auto event = caller.event();
        goToPhotoboothWithModule(caller, event ? std::dynamic_pointer_cast<HVPhotoBoothModule>(
                                                     event->moduleWithId(moduleId))
                                               : nullptr);
    });
    registry.install<HVPicturePagerSlot>(makePicturePager);
    registry.install<HVVideoScreenSlot>(makeVideoScreen);
}
