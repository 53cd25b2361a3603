/*
 * Turns one typed field of an entity into a table row. The field description's type string picks
 * the row type, and with it whether the text becomes a title, a link, rendered HTML, a web page or
 * the name of another item. Linked items are looked up while the row is configured, for their
 * title, and again when it is tapped, so a row never holds on to the stored object. Rendered HTML
 * comes from a small cache shared by the rows of a thread.
 */
#include "Modules/Entities/HVEntityTableViewRow.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVViewController.h"
#include "Base/UI/StringExtensions.h"
#include "Modules/Entities/HVEntityBaseViewController.h"
#include "Modules/Entities/HVWebTableViewCellContent.h"
#include "Platform/Device/MailComposer.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/HTMLRenderer.h"

#include <list>
#include <optional>
#include <string_view>

namespace {

// The stored entity a link's target module names; nothing for a module that has no item screens.
std::optional<std::string> linkEntityName(const std::string& targetModule) {
    if (targetModule.empty() || targetModule == "lns")
        return "HVEntity";
    if (targetModule == "exhibitor")
        return "HVExhibitor";
    if (targetModule == "scheduler")
        return "HVConference";
    if (targetModule == "speaker")
        return "HVSpeaker";
    if (targetModule == "product")
        return "HVProduct";
    return std::nullopt;
}

// A screen for the item, made when the row is tapped: the item is looked up again by its identifier, so one
// deleted meanwhile gives none.
HVTableViewRow::Block linkBlock(const store::ObjectPtr& target) {
    // The block keeps only a weak context and the identifier, so a row does not prolong the life
    // of the store. For a target without a context the weak pointer is empty, and a tap gives no
    // screen.
    std::weak_ptr<store::Context> weakContext =
        target->context() ? target->context()->shared_from_this() : std::shared_ptr<store::Context>();
    store::ObjectID identifier = target->objectID();
    return [weakContext, identifier]() -> std::shared_ptr<ui::ViewController> {
        auto context = weakContext.lock();
        auto item = context ? context->existingObjectWithID(identifier) : nullptr;
        if (!item || item->isDeleted())
            return nullptr;
        return HVEntityTableViewRow::linkedScreen(item);
    };
}

} // namespace

store::ObjectPtr HVEntityTableViewRow::linkedItem(store::Context& context, const std::string& targetModule,
                                                 const std::string& identifier) {
    auto entityName = linkEntityName(targetModule);
    if (!entityName)
        return nullptr;
    store::FetchRequest request(*entityName);
    request.predicate = store::Predicate::format("id == %@", fnd::Value(identifier));
    std::string error;
    auto found = context.fetch(request, &error);
    // With several matches the last one is the target.
    return found.empty() ? nullptr : found.back();
}

// Gives null without an item, which is what a failed lookup in linkedItem returns, so the two
// calls can be chained unchecked.
std::shared_ptr<HVViewController> HVEntityTableViewRow::linkedScreen(const store::ObjectPtr& item) {
    if (!item)
        return nullptr;
    // A linked entity opens in the plain detail screen, whatever its module's type.
    if (auto entity = std::dynamic_pointer_cast<HVEntity>(item))
        return HVEntityBaseViewController::screenOfKind(HVEntityScreenKind::Detail, entity);
    return HVScreenRegistry::shared()->itemScreen(item);
}

std::shared_ptr<const gfx::AttributedString> HVEntityTableViewRow::renderedHTML(const std::string& html) {
    // The texts rendered last, the newest first: a screen composed again, or another row of the same field,
    // takes the text already made. Rendered texts are never changed, so rows share them.
    struct Rendered {
        std::string html;
        std::shared_ptr<const gfx::AttributedString> text;
    };
    constexpr std::size_t kKept = 8;
    // One list per thread, so no lock is needed; a text rendered on one thread is rendered again
    // on another.
    thread_local std::list<Rendered> recent;
    for (auto it = recent.begin(); it != recent.end(); ++it)
        if (it->html == html) {
            // Splicing moves the node to the front without copying it and keeps the iterator
            // valid, so its text can still be read on the next line.
            recent.splice(recent.begin(), recent, it);
            return it->text;
        }
    gfx::AttributedString rendered = ui::attributedStringFromHTML(html);
    // The font is laid over the whole length, from 0 to the end, after the HTML has been parsed,
    // so fonts chosen by the markup do not show.
    rendered.addAttribute(gfx::attr::Font, htmlFont(), {0, rendered.length()});
    recent.push_front({html, std::make_shared<const gfx::AttributedString>(std::move(rendered))});
    // Checked after the insertion: the ninth different text makes the size 9, and the one unused
    // for longest, at the back, is dropped. Rows that still hold it keep it alive through their
    // shared pointer.
    if (recent.size() > kKept)
        recent.pop_back();
    return recent.front().text;
}

gfx::Font HVEntityTableViewRow::htmlFont() {
    return gfx::Font("HelveticaNeue", 12);
}

void HVEntityTableViewRow::setField(const std::shared_ptr<HVField>& field) {
    // Fields are compared by pointer, so passing the same field after its value changed does not
    // refresh the row. Passing null clears the field but leaves the type, title and link set
    // before.
    if (field == field_)
        return;
    field_ = field;
    if (field_)
        configureWithFieldDescription(field_->entityFieldDescription(), field_);
}

void HVEntityTableViewRow::configureWithFieldDescription(const std::shared_ptr<HVFieldDescription>& description,
                                                         const std::shared_ptr<HVField>& field) {
    if (!description || !field)
        return;
    // The image does not depend on the type, so it is set before the type is looked at, and a
    // description without one leaves the row's image alone.
    if (std::string img = description->img(); !img.empty())
        setImageToLoad(img);
    const std::string type = description->type();
    const std::string text = field->stringVal();
    // The type goes first: the link setter keeps or drops the link by it.
    auto linkRow = [&](HVTableViewRowType rowType, const std::optional<std::string>& url) {
        setType(rowType);
        setTitle(text);
        // When the text gives no usable address the row keeps its type and title and simply gets
        // no link.
        if (url)
            setUrl(*url);
    };
    if (type == "phone") {
        linkRow(HVTableViewRowTypePhone, phoneNumberURL(text));
    } else if (type == "fax") {
        setType(HVTableViewRowTypeFax);
        setTitle(text);
    } else if (type == "email") {
        // Whether the device can send mail is asked here, while the row is configured, and not
        // again on the tap.
        linkRow(HVTableViewRowTypeEmail, emailURL(text, device::MailComposer::canSendMail()));
    } else if (type == "url") {
        linkRow(HVTableViewRowTypeWeb, websiteURL(text));
    } else if (type == "address") {
        linkRow(HVTableViewRowTypeAddress, addressURL(text));
    } else if (type == "file") {
        linkRow(HVTableViewRowTypeFile, fileURL(text));
    } else if (type == "html" || type == "htmli18n") {
        setType(HVTableViewRowTypeHTML);
        setAttributedText(renderedHTML(text));
    } else if (type == "webview" || type == "webviewi18n") {
        setType(HVTableViewRowTypeWebView);
        // Each configuration makes a new content object with its own identifier. The web cell
        // compares these objects to decide whether to load, so configuring a row again makes its
        // page load again.
        webContent_ = std::make_shared<HVWebTableViewCellContent>(fnd::makeUuidString(), text);
    } else if (type == "text" || type == "texti18n" || type == "textarea" || type == "textareai18n") {
        setTitle(text);
    } else if (type == "tagEntities" || type == "tags") {
        // Tag and gallery rows get only their type here and no title.
        setType(HVTableViewRowTypeTags);
    } else if (type == "gallery") {
        setType(HVTableViewRowTypeGallery);
    } else if (type == "link" || type == "entities") {
        configureLinkWithFieldDescription(description, field);
    } else {
        // An unknown type still shows its text, and the row type stays as it was; the log names
        // the type that had no branch.
        setTitle(text);
        fnd::log("Row type \"{}\" is yet to be implemented.", type);
    }
}

void HVEntityTableViewRow::configureLinkWithFieldDescription(const std::shared_ptr<HVFieldDescription>& description,
                                                             const std::shared_ptr<HVField>& field) {
    // The type is set before the lookup, so a row whose target is not found still draws as a plain
    // text row.
    setType(HVTableViewRowTypeText);
    if (!description || !field || !field->context())
        return;
    auto target = linkedItem(*field->context(), description->targetModule(), field->stringVal());
    if (!target)
        return;
    // The item may be of several stored kinds, so the model is asked for the attribute before its
    // value is read. A target without a name still gets its tap action.
    if (target->entity().attribute("name"))
        setTitle(target->attributeValue("name").stringValue());
    setBlock(linkBlock(target));
}

bool HVEntityTableViewRow::isEmpty() const {
    if (!field_)
        return true;
    // A gallery is judged by its files and not by its text: with two files and an empty string it
    // counts as filled, with a text and no files as empty.
    if (auto description = field_->entityFieldDescription(); description && description->type() == "gallery")
        return field_->files().empty();
    return !isNotEmpty(field_->stringVal());
}
