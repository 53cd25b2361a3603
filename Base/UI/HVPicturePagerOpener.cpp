/*
 * Turns picture addresses into medium objects and presents the pager on them. The objects are
 * inserted in a context made for this call and go, in the order given, into a request for the
 * maker in the registry's slot. The caller gets the context back along with the presented pager.
 */
#include "Base/UI/HVPicturePagerOpener.h"

#include "Base/Model/EventModel.h"
#include "Base/Model/HVMedium.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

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
    auto pager = HVScreenRegistry::shared()->make<HVPicturePagerSlot>(request);
    // Without a pager the context made above is dropped here with its media, and the screen stays
    // as it was.
    if (!pager)
        return nullptr;
    if (!title.empty())
        pager->setTitle(title);
    pager->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    screen.presentModal(pager);
    return context;
}
