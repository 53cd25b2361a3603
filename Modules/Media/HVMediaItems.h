// What the media screens share: the three media types, the tab item of a media screen, the fetch of a
// gallery, the file-type icon of a document and how a tapped item opens.
#pragma once

#include "Platform/Store/FetchRequest.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HVMedium;
class HVMediaCategory;
class HVModule;
class HVViewController;
namespace store {
class FetchedResultsController;
}

inline constexpr std::string_view HVMediaTypePicture = "picture";
inline constexpr std::string_view HVMediaTypeMovie = "movie";
inline constexpr std::string_view HVMediaTypeOther = "other";

// Whether the type is the value, letter case aside (the screens compare so; the store compares exactly).
bool isMediaType(std::string_view type, std::string_view value);
// The analytics name of a type: "Photos", "Videos", else "Autres".
std::string mediaKindName(std::string_view type);
// The statistic code a menu sends for a type: "TMEDP", "TMEDV", "TMEDF".
std::string mediaStatCode(std::string_view type);

// The tab item of a media screen: the media module's title and picture for the type, tag 0.
void setMediaTabItem(HVViewController& screen, std::string_view type,
                     const std::shared_ptr<HVModule>& mediaModule);

// The items of the type (in the category when there is one), by priority.
store::FetchRequest mediaFetchRequest(const std::string& type,
                                      const std::shared_ptr<HVMediaCategory>& category);
// "cache<class><type>Category<category id>" ("(null)" without a category).
std::string mediaCacheName(std::string_view className, std::string_view type,
                           const std::shared_ptr<HVMediaCategory>& category);
// The fetched results of a gallery, fetched once; a failed fetch leaves them empty.
std::shared_ptr<store::FetchedResultsController>
mediaResults(const std::string& type, const std::shared_ptr<HVMediaCategory>& category,
             std::string_view className);
// The items of fetched results, in their order.
std::vector<std::shared_ptr<HVMedium>> mediaOfResults(const store::FetchedResultsController* results);

// The name of the picture of a document's type: "pdf", "doc", "xls" or "ppt" when its extension holds that
// text (letter case aside), else "unknown".
std::string fileTypeImageName(std::string_view path);

// Opens items[index] from the screen by its type: a picture in the picture pager over all items, a video in
// the video screen, another file in a modal web screen; any other type opens nothing. `beforeShowing`
// hears the opened screen before it is shown. Returns it, or null.
std::shared_ptr<HVViewController>
openMedium(HVViewController& screen, const std::vector<std::shared_ptr<HVMedium>>& items, std::size_t index,
           const std::function<void(HVViewController&)>& beforeShowing = {});
