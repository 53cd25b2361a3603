/*
 * Shows photos full screen with the event's design on the bars and an optional share button, and
 * supplies the photos from several kinds of source. A source turns its input into either ready
 * photo objects or file paths when it is constructed, and the browser then asks it for photos by
 * index. Sharing takes one of two routes: the browser's own button passes the picture to the share
 * block, while the kit's action button goes through the source to the share sheet. The share block
 * must be set before the view loads, because the button is built there.
 */
#include "Modules/Media/HVPhotoBrowser.h"

#include "Base/Model/HVDefaultDesignModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVFieldFile.h"
#include "Base/Model/HVMedium.h"
#include "Base/Model/HVNoteFile.h"
#include "Base/UI/HVDetailRowSelection.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/ActivityViewController.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/MailComposeViewController.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <string_view>

HVPhotoBrowser::HVPhotoBrowser(std::weak_ptr<ui::PhotoBrowserDataSource> dataSource)
    : ui::PhotoBrowser(dataSource) {
    // The design is taken once here, so a later change of event does not reach an open browser.
    // Without an event it stays null and the bars are left undesigned.
    if (auto event = HVScreenServices::shared()->event())
        design_ = event->designModule();
    if (ui::Screen::main().idiom() == ui::Idiom::Pad)
        alwaysShowControls = true;
    // A source of another type, or one already gone, fails this cast and leaves the grid setting
    // as the base class made it.
    if (auto source = std::dynamic_pointer_cast<HVPhotoBrowserDelegate>(dataSource.lock()))
        enableGrid = source->count() > 1;
}

HVPhotoBrowser::~HVPhotoBrowser() {
    // The member is emptied before the block runs, so the block finds it already cleared if it
    // looks back at the browser.
    if (didDisappearBlock)
        std::exchange(didDisappearBlock, nullptr)();
}

void HVPhotoBrowser::viewDidLoad() {
    ui::PhotoBrowser::viewDidLoad();
    if (!shareBlock)
        return;
    if (ui::Screen::main().idiom() != ui::Idiom::Pad)
        navigationItem().setRightBarButtonItem(nullptr);
    // The browser owns the button and the button owns this handler, so a strong pointer here would
    // form a cycle and the destructor, with its block, would never run.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    shareItem_ = ui::BarButtonItem::make(
        fnd::localizedString("global_share"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            if (auto self = std::static_pointer_cast<HVPhotoBrowser>(weak.lock()))
                self->share();
        });
    shareItem_->setAccessibilityLabel("Share");
    // Spaces alone are no items of the kit's: the share button then stands in the middle.
    auto items = toolbarItems();
    // A toolbar of two spaces, or an empty one, is replaced by space, share, space. One holding
    // space, action, space keeps its three items and gets the share button as the fourth.
    bool kitItems =
        std::any_of(items.begin(), items.end(), [](const auto& item) { return !item->isSpace(); });
    if (kitItems) {
        items.push_back(shareItem_);
    } else {
        items = {ui::BarButtonItem::make(ui::BarButtonSystemItem::FlexibleSpace), shareItem_,
                 ui::BarButtonItem::make(ui::BarButtonSystemItem::FlexibleSpace)};
    }
    setToolbarItems(items);
}

void HVPhotoBrowser::viewWillAppear(bool animated) {
    ui::PhotoBrowser::viewWillAppear(animated);
    if (design_)
        applyDesign(*this, *design_);
    if (shareBlock)
        if (auto* navigation = navigationController()) {
            navigation->setToolbarHidden(false, animated);
            navigation->toolbar().setTranslucent(true);
        }
}

void HVPhotoBrowser::viewWillDisappear(bool animated) {
    ui::PhotoBrowser::viewWillDisappear(animated);
    // Undoes what viewWillAppear did to the navigation controller's toolbar, which outlives this
    // screen. Both test the share block, so clearing it in between would leave the toolbar
    // showing.
    if (shareBlock)
        if (auto* navigation = navigationController()) {
            navigation->setToolbarHidden(true, animated);
            navigation->toolbar().setTranslucent(false);
        }
}

void HVPhotoBrowser::share() {
    auto source = dataSource();
    if (!source)
        return;
    auto photo = source->photoAtIndex(*this, currentIndex());
    if (photo && photo->image() && shareBlock)
        shareBlock(photo->image());
}

// ---- data sources ----

std::size_t HVPhotoBrowserDelegate::count() const {
    // A photo list that is set but empty still wins over the paths and counts zero.
    return photos ? photos->size() : photoPaths.size();
}

std::shared_ptr<ui::Photo> HVPhotoBrowserDelegate::photoAtIndex(ui::PhotoBrowser&, std::size_t index) {
    if (index >= count())
        return nullptr;
    if (photos)
        return (*photos)[index];
    // Paths are read at request time, so asking twice for the same index loads the file twice and
    // gives two distinct photo objects.
    return ui::Photo::withImage(gfx::Image::fromFile(photoPaths[index]));
}

void HVPhotoBrowserDelegate::photoBrowserDidFinishModalPresentation(ui::PhotoBrowser&) {
    if (didFinish)
        didFinish();
}

void HVPhotoBrowserDelegate::actionButtonPressedForPhotoAtIndex(ui::PhotoBrowser& browser,
                                                                std::size_t index) {
    auto photo = photoAtIndex(browser, index);
    if (!photo)
        return;
    if (photo->image()) {
        shareImage(photo->image());
        return;
    }
    if (photo->url().empty())
        return;
    // The data source stays until its picture arrives.
    hv_loadImage(photo->url(), [self = shared_from_this()](gfx::ImagePtr image) {
        if (image)
            self->shareImage(image);
    });
}

void HVPhotoBrowserDelegate::shareImage(const gfx::ImagePtr& image) {
    auto navigation = HVScreenServices::shared()->navigationController();
    if (!navigation || !image)
        return;
    makeActivityViewController(image)->presentFrom(*navigation);
}

// Null files are skipped, so positions can shift: from A, null, B the browser shows B at index 1.
// The photo list stays unset, which makes the base class serve the paths.
HVNoteBrowserDelegate::HVNoteBrowserDelegate(const std::vector<std::shared_ptr<HVNoteFile>>& files) {
    for (const auto& file : files)
        if (file)
            photoPaths.push_back(file->path());
}

HVFieldBrowserDelegate::HVFieldBrowserDelegate(const std::vector<std::shared_ptr<HVFieldFile>>& files) {
    std::vector<std::shared_ptr<ui::Photo>> list;
    for (const auto& file : files)
        if (file && file->type() == "image")
            list.push_back(ui::Photo::withURL(file->url()));
    photos = std::move(list);
}

namespace {

// Whether an address can be taken as written: not empty, and none of the characters a URL never holds
// unescaped (spaces, controls, quotes, angle and curly brackets and the like).
bool formsURL(const std::string& text) {
    if (text.empty())
        return false;
    // Bytes from 0x7f up are refused too, so an address with an unescaped accented letter does not
    // pass. A percent sign passes without a look at the digits after it.
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7f || std::string_view("\"<>{}|\\^`").find(char(c)) != std::string_view::npos)
            return false;
    return true;
}

} // namespace

std::string HVThumbnailsPhotoBrowserDelegate::fullPictureAddress(const std::string& thumbnail) {
    std::size_t slash = thumbnail.find_last_of('/');
    std::size_t dot = thumbnail.find_last_of('.');
    // A dot before the last slash belongs to a folder: in "a.b/c" the dot is at 1 and the slash at
    // 3, so there is no extension.
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::size_t stemEnd = hasExtension ? dot : thumbnail.size();
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Too short to hold a suffix of four characters and a name before it: kept as it is.
    if (stemEnd < nameStart + 5)
        return thumbnail;
    // For "a/b_140.png" the name starts at 2 and the stem ends at 7, so "a/b" and ".png" are
    // joined. "a/_140.png" ends its stem at 6, below 7, and was returned above. The four
    // characters are cut without checking what they are.
    return thumbnail.substr(0, stemEnd - 4) + thumbnail.substr(stemEnd);
}

HVThumbnailsPhotoBrowserDelegate::HVThumbnailsPhotoBrowserDelegate(
    const std::vector<std::string>& thumbnails) {
    std::vector<std::shared_ptr<ui::Photo>> list;
    for (const auto& thumbnail : thumbnails) {
        std::string address = fullPictureAddress(thumbnail);
        // Refused addresses are left out, so an index in the browser may be lower than the
        // thumbnail's index in the input.
        if (formsURL(address))
            list.push_back(ui::Photo::withURL(address));
    }
    photos = std::move(list);
}

HVMediaBrowserDelegate::HVMediaBrowserDelegate(const std::vector<std::shared_ptr<HVMedium>>& media) {
    std::vector<std::shared_ptr<ui::Photo>> list;
    for (const auto& medium : media) {
        if (!medium)
            continue;
        auto photo = ui::Photo::withURL(medium->path());
        if (!medium->name().empty())
            photo->setCaption(medium->name());
        list.push_back(photo);
    }
    photos = std::move(list);
}

std::shared_ptr<ui::ActivityViewController> makeActivityViewController(const gfx::ImagePtr& image) {
    // The mail composer maker is set on the class, not on one sheet, so the first call installs it
    // for later sheets as well. The flag is a plain bool, which relies on calls coming from one
    // thread.
    static bool mailInstalled = false;
    if (!mailInstalled) {
        ui::ActivityViewController::setMailComposerMaker(
            [] { return mailComposeViewController("", "", ""); });
        mailInstalled = true;
    }
    return std::make_shared<ui::ActivityViewController>(std::vector<gfx::ImagePtr>{image});
}
