/*
 * Holds what the media screens share: comparing types, naming them for tabs and statistics,
 * fetching the items and opening one. The fetch side builds a request and a matching cache name
 * from the same type and category, runs it, and turns the results into a plain list. That list and
 * a position then go to openMedium, which picks the screen by the item's own type. The functions
 * keep no state between calls.
 */
#include "Modules/Media/HVMediaItems.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVMediaCategory.h"
#include "Base/Model/HVMediaModule.h"
#include "Base/Model/HVMedium.h"
#include "Base/UI/HVMediaPicturesViewController.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVViewController.h"
#include "Base/UI/HVWebViewController.h"
#include "Modules/Media/HVMediaVideoViewController.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchedResultsController.h"
#include "Platform/Store/Predicate.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace {

// Works byte by byte. The lambda takes an unsigned char because tolower is undefined for negative
// values, which a plain char above 127 can have.
std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

} // namespace

// Ignores case, so "Picture" and "PICTURE" count as the same type; the strings must otherwise
// match in full.
bool isMediaType(std::string_view type, std::string_view value) {
    return lowercased(type) == lowercased(value);
}

// Any type that is neither picture nor movie, an unknown one included, falls into the last group.
// mediaStatCode below divides them the same way.
std::string mediaKindName(std::string_view type) {
    if (isMediaType(type, HVMediaTypePicture))
        return "Photos";
    if (isMediaType(type, HVMediaTypeMovie))
        return "Videos";
    return "Autres";
}

std::string mediaStatCode(std::string_view type) {
    if (isMediaType(type, HVMediaTypePicture))
        return "TMEDP";
    if (isMediaType(type, HVMediaTypeMovie))
        return "TMEDV";
    return "TMEDF";
}

void setMediaTabItem(HVViewController& screen, std::string_view type,
                     const std::shared_ptr<HVModule>& module) {
    auto media = std::dynamic_pointer_cast<HVMediaModule>(module);
    auto& item = screen.tabBarItem();
    // Cleared first, so a type that matches none of the branches leaves an item without title or
    // image instead of old values.
    item.tag = 0;
    item.title.clear();
    item.image = nullptr;
    if (isMediaType(type, HVMediaTypePicture)) {
        // Without a media module the title stays empty, but the image is still set.
        item.title = media ? media->picturename() : "";
        item.image = imageNamed("photos");
    } else if (isMediaType(type, HVMediaTypeMovie)) {
        item.title = media ? media->moviename() : "";
        item.image = imageNamed("videos");
    } else if (isMediaType(type, HVMediaTypeOther)) {
        item.title = media ? media->filename() : "";
        item.image = imageNamed("files");
    }
}

store::FetchRequest mediaFetchRequest(const std::string& type,
                                      const std::shared_ptr<HVMediaCategory>& category) {
    store::FetchRequest request("HVMedium");
    // The arguments fill the %@ marks in order, category before type. Without a category, items of
    // the type are taken from the whole store.
    if (category)
        request.predicate = store::Predicate::parse("%@ IN categories AND type == %@",
                                                    {store::Any(category), store::Any(type)});
    else
        request.predicate = store::Predicate::parse("type == %@", {store::Any(type)});
    request.sortDescriptors = {store::SortDescriptor("prio")};
    return request;
}

// Class, type and category all enter the name, so that requests with different predicates do not
// share a cache. Category id 12 gives an ending of "Category12", no category "Category(null)".
std::string mediaCacheName(std::string_view className, std::string_view type,
                           const std::shared_ptr<HVMediaCategory>& category) {
    return fmt::format("cache{}{}Category{}", className, type,
                       category ? category->attributeValue("id").stringValue() : std::string("(null)"));
}

std::shared_ptr<store::FetchedResultsController>
mediaResults(const std::string& type, const std::shared_ptr<HVMediaCategory>& category,
             std::string_view className) {
    auto context = HVScreenServices::shared() ? HVScreenServices::shared()->managedObjectContext() : nullptr;
    // Null means there is no store to read from, which callers must check; a fetch without matches
    // gives a controller with an empty list instead.
    if (!context)
        return nullptr;
    auto results = std::make_shared<store::FetchedResultsController>(
        mediaFetchRequest(type, category), context, std::string(), mediaCacheName(className, type, category));
    // The error is not examined: a failed fetch shows an empty gallery.
    results->performFetch();
    return results;
}

// Accepts null, so callers can pass on what mediaResults returned. Objects of another class are
// left out, and the fetched order is kept.
std::vector<std::shared_ptr<HVMedium>> mediaOfResults(const store::FetchedResultsController* results) {
    std::vector<std::shared_ptr<HVMedium>> items;
    if (!results)
        return items;
    for (const auto& object : results->fetchedObjects())
        if (auto medium = std::dynamic_pointer_cast<HVMedium>(object))
            items.push_back(medium);
    return items;
}

std::string fileTypeImageName(std::string_view path) {
    std::size_t dot = path.find_last_of('.');
    std::size_t slash = path.find_last_of('/');
    std::string extension;
    // The dot counts only after the last slash. In "v1.2/readme" the dot is at 2 and the slash at
    // 4, so there is no extension and the result is "unknown".
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        extension = lowercased(path.substr(dot + 1));
    // Searches within the extension rather than comparing it whole: "plan.DOCX" becomes "docx",
    // which contains "doc", and so gets the "doc" image.
    for (const char* name : {"pdf", "doc", "xls", "ppt"})
        if (extension.find(name) != std::string::npos)
            return name;
    return "unknown";
}

// Returns the screen it showed, or null if nothing was opened. The callback, when given, runs
// after the screen is configured and before it is shown, so a caller can still adjust it.
std::shared_ptr<HVViewController> openMedium(HVViewController& screen,
                                             const std::vector<std::shared_ptr<HVMedium>>& items,
                                             std::size_t index,
                                             const std::function<void(HVViewController&)>& beforeShowing) {
    // Checked before any access: with 4 items, index 4 and above open nothing, nor does a null
    // entry.
    if (index >= items.size() || !items[index])
        return nullptr;
    const auto& item = items[index];
    std::string type = item->type();
    if (isMediaType(type, HVMediaTypePicture)) {
        auto pager = std::make_shared<HVMediaPicturesViewController>();
        // The pager gets the whole list and the start position, so index must refer to this same
        // list.
        pager->setMedia(items);
        pager->setMediumIndex(index);
        pager->setType(HVMediaPicturesViewControllerType::Distant);
        pager->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
        if (beforeShowing)
            beforeShowing(*pager);
        screen.presentModal(pager);
        return pager;
    }
    if (isMediaType(type, HVMediaTypeMovie)) {
        auto video = std::make_shared<HVMediaVideoViewController>();
        video->setPath(item->path());
        if (beforeShowing)
            beforeShowing(*video);
        // Videos are pushed onto the navigation, while pictures and files are presented modally.
        screen.pushScreen(video, &screen);
        return video;
    }
    if (isMediaType(type, HVMediaTypeOther)) {
        auto web = std::make_shared<HVWebViewController>();
        web->setModule(screen.module());
        // A path that does not form a valid address becomes an empty one, and the screen is
        // presented all the same.
        web->setUrl(URLWithString(item->path()).value_or(""));
        web->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
        if (beforeShowing)
            beforeShowing(*web);
        screen.presentModal(web);
        return web;
    }
    // An item of an unknown type opens nothing, and the callback is not run.
    return nullptr;
}
