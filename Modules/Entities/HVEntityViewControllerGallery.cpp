// The gallery rows (a strip of thumbnails that opens the pager, the video screen or a web page) and the tags
// rows (a tag cloud whose items open what they name) of the entity detail screen.
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldFile.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVPicturePagerOpener.h"
#include "Base/UI/HVTableViewCell.h"
#include "Base/UI/HVTableViewSection.h"
#include "Base/UI/HVWebViewController.h"
#include "Modules/Entities/HVEntityTableViewRow.h"
#include "Modules/Entities/HVEntityViewController.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ScrollView.h"

#include <algorithm>

namespace {

// A thumbnail of 96 plus a gap of 9 makes the pitch of 105. Down the row, 9 above and 96 of
// picture leave 9 of the row height of 114 below.
constexpr double thumbnailPitch = 105;
constexpr double thumbnailSize = 96;
constexpr double thumbnailTop = 9;
// These tags mark the one subview that the fill methods add to a cell, so that a later fill can
// find and remove it.
constexpr int stripTag = 4711;
constexpr int tagListTag = 4712;

// Sorts a copy by ascending prio, and files of equal prio keep the field's order. Filling the
// strip and handling a tap both go through here, so a button's index means the same position in
// both.
std::vector<std::shared_ptr<HVFieldFile>> filesByPrio(const HVField& field) {
    auto files = field.files();
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a->prioValue() < b->prioValue(); });
    return files;
}

// A cell of its own kind: an empty picture as background, no labels.
std::shared_ptr<ui::TableViewCell> contentCell(ui::TableView& table, const std::string& identifier) {
    // A reused cell comes back with the strip or tag list of its former row still inside; the fill
    // methods take it out.
    if (auto reused = table.dequeueReusableCellWithIdentifier(identifier))
        return reused;
    auto cell = std::make_shared<HVTableViewCell>(ui::TableViewCellStyle::Default, identifier);
    cell->setBackgroundView(std::make_shared<ui::ImageView>());
    cell->textLabel().setHidden(true);
    if (auto detail = cell->detailTextLabel())
        detail->setHidden(true);
    return cell;
}

void removeTagged(ui::View& content, int tag) {
    // The loop ends only when the lookup finds nothing, so several leftovers with the same tag
    // would all go.
    while (auto old = content.viewWithTag(tag))
        old->removeFromSuperview();
}

} // namespace

// MARK: Gallery

std::shared_ptr<ui::TableViewCell> HVEntityViewController::preparedGalleryCell(ui::TableView& table,
                                                                              ui::IndexPath path) {
    // Gallery and tags cells have separate identifiers, so a cell reused here never carries a tag
    // list.
    auto cell = contentCell(table, entityClassName() + "pictures");
    configureCell(table, *cell, path);
    fillGalleryCell(*cell, path);
    return cell;
}

void HVEntityViewController::fillGalleryCell(ui::TableViewCell& cell, ui::IndexPath path) {
    auto& content = cell.contentView();
    // A reused cell shows the files of the row it is prepared for.
    removeTagged(content, stripTag);
    auto row = rowAtIndexPath(path);
    // Without a row or a field the list is empty, and the strip is added without buttons.
    auto files = row && row->field() ? filesByPrio(*row->field()) : std::vector<std::shared_ptr<HVFieldFile>>();
    ui::Rect bounds = content.bounds();
    // Three files need 3 * 105 + 9 = 324; the extra 9 continues the gap after the last thumbnail.
    double stripWidth = thumbnailPitch * static_cast<double>(files.size()) + 9;
    double available = bounds.width() + 20;
    // The available width reaches 10 past the content on both sides. With a content width of 320
    // it is 340: four files need 429, so the strip starts 10 to the left, is 340 wide and scrolls
    // through the rest.
    ui::Rect frame = stripWidth < available
                         ? ui::Rect{(available - stripWidth) / 2, bounds.y(), stripWidth, galleryRowHeight}
                         : ui::Rect{bounds.x() - 10, bounds.y(), available, galleryRowHeight};
    auto strip = std::make_shared<ui::ScrollView>();
    strip->setFrame(frame);
    strip->setTag(stripTag);
    strip->setClipsToBounds(false);
    strip->setScrollEnabled(true);
    strip->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    strip->setContentSize({stripWidth, thumbnailSize});
    for (std::size_t k = 0; k < files.size(); ++k) {
        auto button = ui::Button::make();
        button->setFrame({thumbnailPitch * static_cast<double>(k), thumbnailTop, thumbnailSize, thumbnailSize});
        // The tag carries the position in the sorted list, which fileSelected() reads back to find
        // the file.
        button->setTag(static_cast<long>(k));
        button->setClipsToBounds(true);
        button->setAccessibilityLabel("file " + std::to_string(k + 1));
        hv_setImageWithURL(button, files[k]->thumbnail());
        // The handler holds the screen weakly, so a button doesn't keep it alive. The path is
        // copied as it was at filling time, and the row is looked up anew on each tap.
        button->addTarget(
            this,
            fnd::bindWeak(this, [path](HVEntityViewController& self,
                                       ui::Control& sender) { self.fileSelected(sender, path); }),
            ui::ControlEventTouchUpInside);
        strip->addSubview(button);
    }
    content.addSubview(strip);
}

void HVEntityViewController::fileSelected(ui::Control& button, ui::IndexPath path) {
    auto row = rowAtIndexPath(path);
    // The captured path may by now lead to no row or to one of another type, so both are checked
    // before the field is used.
    if (!row || row->type() != HVTableViewRowTypeGallery || !row->field())
        return;
    auto files = filesByPrio(*row->field());
    long index = button.tag();
    // The list may have changed since the strip was made.
    if (index < 0 || index >= static_cast<long>(files.size()))
        return;
    const auto& file = files[static_cast<std::size_t>(index)];
    const std::string type = file->type();
    if (type == "image") {
        // The pager opens only when every file is an image. That also keeps the tapped index valid
        // for the pictures, which are built one per file in the same order.
        if (std::any_of(files.begin(), files.end(), [](const auto& f) { return f->type() != "image"; }))
            return;
        std::vector<HVPictureAddresses> pictures;
        for (const auto& picture : files)
            pictures.push_back({picture->thumbnail(), picture->url()});
        std::string title = sections()[path.section]->title;
        if (title.empty() && entity())
            title = entity()->name();
        // The context handed back replaces the one held so far; when none comes back, the held one
        // stays.
        if (auto context = presentPicturePager(*this, pictures, static_cast<std::size_t>(index), title))
            temporaryContext_ = context;
        return;
    }
    if (type == "video") {
        if (auto video = HVScreenRegistry::shared()->make<HVVideoScreenSlot>(HVVideoRequest{module(), file->url()}))
            pushScreen(video, this);
        return;
    }
    // Every type other than "image" and "video" ends up here, an empty one included.
    auto web = std::make_shared<HVWebViewController>();
    web->setModule(module());
    web->setUrl(file->url());
    web->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    presentModal(web);
}

// MARK: Tags

const HVEntityViewController::RowTags& HVEntityViewController::tagsOfRow(const HVEntityTableViewRow& row) {
    // The tags are parsed once per row, because selectedTag() recognises a tag by the address of
    // its string and a second parse would create new strings. The key is the row's address, and
    // later changes to the field's list are not read for a cached row.
    auto found = rowTags_.find(&row);
    if (found != rowTags_.end())
        return found->second;
    RowTags tags;
    std::string list = row.field() ? row.field()->arrayVal() : std::string();
    if (!list.empty())
        for (const auto& item : componentsSeparatedBy(list, '\x1e')) {
            // "text##id##module": the separator is two characters, so the parts sit at every other place.
            std::vector<std::string> pieces;
            std::size_t start = 0;
            // "Rome##17##poi" gives "Rome", "17" and "poi". Plain "Rome" gives one piece, so
            // pieces[0] always exists, while "Rome##" gives a second, empty piece and thus an
            // identifier that is present but empty.
            while (true) {
                auto at = item.find("##", start);
                pieces.push_back(item.substr(start, at == std::string::npos ? std::string::npos : at - start));
                if (at == std::string::npos)
                    break;
                start = at + 2;
            }
            tags.items.emplace_back(std::make_shared<const std::string>(pieces[0]));
            TagTarget target;
            if (pieces.size() > 1)
                target.identifier = pieces[1];
            if (pieces.size() > 2)
                target.module = pieces[2];
            // Items and targets grow together, so one index serves both lists.
            tags.targets.push_back(std::move(target));
        }
    return rowTags_.emplace(&row, std::move(tags)).first->second;
}

std::shared_ptr<ui::TableViewCell> HVEntityViewController::preparedTagsCell(ui::TableView& table, ui::IndexPath path) {
    auto cell = contentCell(table, entityClassName() + "tags");
    configureCell(table, *cell, path);
    fillTagsCell(*cell, path);
    return cell;
}

void HVEntityViewController::fillTagsCell(ui::TableViewCell& cell, ui::IndexPath path) {
    auto& content = cell.contentView();
    removeTagged(content, tagListTag);
    auto row = rowAtIndexPath(path);
    if (!row)
        return;
    ui::Rect bounds = content.bounds();
    auto list = std::make_shared<JqTagList>(ui::Rect{bounds.x() + 10, bounds.y(), bounds.width() - 20, bounds.height()});
    list->setTag(tagListTag);
    list->setTags(tagsOfRow(*row).items);
    list->setTagDelegate(fnd::weakSelf(this));
    list->display();
    // The list is first laid out at the content's old height, then the content view and the list
    // both take the fitted height.
    double height = list->fittedSize().height;
    content.setFrame({content.frame().x(), content.frame().y(), content.frame().width(), height});
    list->setFrame({bounds.x() + 10, bounds.y(), bounds.width() - 20, height});
    content.addSubview(list);
}

void HVEntityViewController::selectedTag(const std::shared_ptr<const std::string>& tag) {
    const TagTarget* target = nullptr;
    for (const auto& [row, tags] : rowTags_)
        for (std::size_t i = 0; i < tags.items.size() && !target; ++i)
            if (auto text = std::get_if<std::shared_ptr<const std::string>>(&tags.items[i]); text && *text == tag)
                target = &tags.targets[i];
    auto context = services()->managedObjectContext();
    // A tag without an identifier is only text, and tapping it does nothing.
    if (!target || !target->identifier || !context)
        return;
    auto item = HVEntityTableViewRow::linkedItem(*context, target->module.value_or(""), *target->identifier);
    if (auto screen = HVEntityTableViewRow::linkedScreen(item))
        pushScreen(screen, this);
}
