/*
 * Lays out a list of strings and field notes as tags that wrap like words, and reports taps to a
 * delegate. Setters change state and mark the tags as stale; display then throws the old tag views
 * away and makes, places and connects new ones, either in the next layout pass or at once when the
 * list sizes itself. Editing is the exception and is passed straight to the existing tags. What a
 * tag reports is fixed in connect when the tag is made.
 */
#include "Base/UI/JqTagList.h"

#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/HVFieldNote.h"
#include "Base/Model/HVFieldSection.h"
#include "Base/UI/JqTagView.h"
#include "Platform/Foundation/Utf16.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/Label.h"

namespace {

const gfx::Color defaultTagColor = gfx::Color::rgb(0.93, 0.93, 0.93);

// The first three characters of the name of the annotated field's section; empty when it has none.
std::string sectionLabel(const HVFieldNote& note) {
    auto field = note.field();
    auto description = field ? field->entityFieldDescription() : nullptr;
    auto section = description ? description->section() : nullptr;
    if (!section)
        return {};
    return fnd::utf16Substring(section->name(), 0, 3);
}

} // namespace

JqTagList::JqTagList(const gfx::Rect& frame) : ui::ScrollView(frame) {
    setClipsToBounds(true);
    setBackgroundColor(gfx::Color::clear());
    // A tag shows that it is pressed at once.
    delaysContentTouches = false;
}

void JqTagList::setTags(std::vector<JqTagItem> items) {
    textArray_ = std::move(items);
    sizeFit_ = {};
    tagsChanged_ = true;
    // Display has to run first, because it works out the fitted size. The width stays as it was,
    // so the new frame causes no second making of the tags.
    if (automaticResize) {
        display();
        gfx::Rect frame = this->frame();
        setFrame({frame.origin, sizeFit_});
    } else {
        setNeedsLayout();
    }
}

void JqTagList::setTagBackgroundColor(std::optional<gfx::Color> color) {
    lblBackgroundColor_ = color;
    // The colour is given to a tag only while it is made, so existing tags have to be made again.
    // No colour means the default grey.
    tagsChanged_ = true;
    setNeedsLayout();
}

void JqTagList::setViewOnly(bool viewOnly) {
    if (viewOnly == viewOnly_)
        return;
    viewOnly_ = viewOnly;
    // Connect gives the buttons their actions only outside view-only mode, so a change of mode
    // needs new tags.
    tagsChanged_ = true;
    setNeedsLayout();
}

void JqTagList::setEditing(bool editing) {
    editing_ = editing;
    for (const auto& tag : tagViews())
        tag->setEditing(editing);
}

std::vector<std::shared_ptr<JqTagView>> JqTagList::tagViews() const {
    // A separate list, so display can remove tags from the superview while going through it.
    std::vector<std::shared_ptr<JqTagView>> tags;
    for (const auto& view : subviews())
        if (auto tag = std::dynamic_pointer_cast<JqTagView>(view))
            tags.push_back(std::move(tag));
    return tags;
}

// Making the tags adds and removes subviews, which asks for another layout: the tags are made again only
// when what they show or the width they wrap at changed, not at every pass.
void JqTagList::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    if (tagsChanged_ || bounds().width() != laidOutWidth_)
        display();
}

JqTagList::Shown JqTagList::shownFor(const JqTagItem& item) const {
    gfx::Color plain = lblBackgroundColor_.value_or(defaultTagColor);
    if (const auto* string = std::get_if<std::shared_ptr<const std::string>>(&item))
        return {*string ? **string : std::string(), {}, plain};
    // A null note skips this branch and ends as an empty tag in the plain colour. A note without a
    // "text" value shows its original text in the highlight colour.
    if (const auto* note = std::get_if<std::shared_ptr<HVFieldNote>>(&item); note && *note) {
        bool annotated = !(*note)->attributeValue("text").isNull();
        return {annotated ? (*note)->text() : (*note)->originalText(), sectionLabel(**note),
                annotated ? HVFieldNote::noteColor() : HVFieldNote::highlightColor()};
    }
    return {{}, {}, plain};
}

void JqTagList::display() {
    // Both are noted before the subviews change, so that the layout they ask for finds nothing to
    // do.
    tagsChanged_ = false;
    laidOutWidth_ = bounds().width();
    for (const auto& tag : tagViews())
        tag->removeFromSuperview();
    double width = bounds().width();
    double y = 0;
    std::optional<gfx::Rect> previous;
    for (const auto& item : textArray_) {
        Shown shown = shownFor(item);
        auto tag = JqTagView::make();
        tag->updateWithString(shown.text, shown.type, font, typeFont, width - 2 * horizontalPadding,
                              horizontalPadding, verticalPadding, minimumWidth);
        if (const auto* note = std::get_if<std::shared_ptr<HVFieldNote>>(&item))
            tag->setFieldNote(*note);
        gfx::Rect frame = tag->frame();
        // The first tag keeps the origin it came with. For a width of 300, a margin of 5 and a
        // previous tag ending at 200, a tag 95 wide still fits, while one of 96 goes to the next
        // line.
        if (previous) {
            // A tag that does not fit after the previous one starts a new line, even when it is wider than
            // the line.
            if (previous->maxX() + labelMargin + frame.width() > width) {
                y += frame.height() + bottomMargin;
                frame.origin = {0, y};
            } else {
                frame.origin = {previous->maxX() + labelMargin, y};
            }
        }
        tag->setFrame(frame);
        previous = frame;
        tag->setBackgroundColor(shown.background);
        tag->setUserInteractionEnabled(true);
        tag->setEditing(editing_);
        addSubview(tag);
        connect(*tag, item);
    }
    // An empty list still has a height of bottomMargin + 1. With a last tag ending at 65 and a
    // margin of 5 the height is 71.
    sizeFit_ = {width, previous ? previous->maxY() + bottomMargin + 1 : bottomMargin + 1};
    setContentSize(sizeFit_);
}

void JqTagList::connect(JqTagView& tag, const JqTagItem& item) {
    auto weakList = fnd::weakSelf(this);
    // The tag holds these actions through its buttons and recognizer, so a strong pointer to it
    // would keep it alive after display has removed it.
    std::weak_ptr<JqTagView> weakTag = std::static_pointer_cast<JqTagView>(tag.shared_from_this());
    // A string tag reports the item itself; any other tag reports its text.
    auto string = std::get_if<std::shared_ptr<const std::string>>(&item)
                      ? std::get<std::shared_ptr<const std::string>>(item)
                      : std::make_shared<const std::string>(tag.text());

    // The tag's own tap serves when its buttons have no actions.
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // Asked when a tap is about to begin, so the recognizer stays out of the way while the buttons
    // do the work. In view-only mode a note tag also answers here, with its text through
    // selectedTag and not selectedNote.
    tap->shouldBegin = [weakList](ui::GestureRecognizer&) {
        auto list = weakList.lock();
        return list && list->viewOnly();
    };
    tap->addTarget(this, [weakList, string](ui::GestureRecognizer& recognizer) {
        auto list = weakList.lock();
        if (!list || recognizer.state() != ui::GestureStateRecognized)
            return;
        if (auto delegate = list->tagDelegate())
            delegate->selectedTag(string);
    });
    ui::addGestureRecognizer(tag, tap);
    if (viewOnly_)
        return;

    auto fade = [weakTag](double alpha) {
        return [weakTag, alpha](ui::Control&) {
            if (auto tag = weakTag.lock())
                tag->setAlpha(alpha);
        };
    };
    tag.button().addTarget(this, fade(0.66), ui::ControlEventTouchDown | ui::ControlEventTouchDragInside);
    tag.button().addTarget(this, fade(1.0), ui::ControlEventTouchDragExit);
    tag.button().addTarget(this, [weakList, weakTag, string](ui::Control&) {
        auto list = weakList.lock();
        auto tag = weakTag.lock();
        if (!list || !tag)
            return;
        tag->setAlpha(1.0);
        auto delegate = list->tagDelegate();
        if (!delegate)
            return;
        if (auto note = tag->fieldNote())
            delegate->selectedNote(note);
        else
            delegate->selectedTag(string);
    }, ui::ControlEventTouchUpInside);
    tag.deleteButton().addTarget(this, [weakList, weakTag](ui::Control&) {
        auto list = weakList.lock();
        auto tag = weakTag.lock();
        if (!list || !tag)
            return;
        // The list itself removes nothing: the delegate is told, and only for a note. On a string
        // tag the button has no effect.
        auto note = tag->fieldNote();
        if (auto delegate = list->tagDelegate(); delegate && note)
            delegate->shouldRemoveNote(note);
    }, ui::ControlEventTouchUpInside);
}
