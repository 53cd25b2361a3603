// A short list of items shown as tags, laid out left to right in lines that wrap at the view's width: the
// values of an entity's tags field (strings) or the annotations of a note (each an HVFieldNote). What the
// user does with a tag goes to the list's delegate.
#pragma once

#include "Platform/Graphics/Font.h"
#include "Platform/UI/ScrollView.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class HVFieldNote;
class JqTagView;

// An item of the list: a string (compared by identity, so that a caller can find what it attached to it),
// an annotation, or anything else (shown as an empty tag).
using JqTagItem = std::variant<std::shared_ptr<const std::string>, std::shared_ptr<HVFieldNote>, std::monostate>;

// Every operation is optional: the defaults do nothing.
class JqTagListDelegate {
public:
    virtual ~JqTagListDelegate() = default;
    // A tag that is not an annotation was tapped: the string is the item itself.
    virtual void selectedTag(const std::shared_ptr<const std::string>& tag) { (void)tag; }
    virtual void selectedNote(const std::shared_ptr<HVFieldNote>& note) { (void)note; }
    // The delete button of an annotation's tag was tapped; the list removes nothing by itself.
    virtual void shouldRemoveNote(const std::shared_ptr<HVFieldNote>& note) { (void)note; }
};

class JqTagList : public ui::ScrollView {
public:
    explicit JqTagList(const gfx::Rect& frame = {});

    const std::vector<JqTagItem>& textArray() const { return textArray_; }
    // Keeps a copy of the items; with automaticResize the tags are laid out at once and the list takes their
    // size, keeping its origin.
    void setTags(std::vector<JqTagItem> items);
    // The width of the list and the height its tags need, as of the last layout.
    gfx::Size fittedSize() const { return sizeFit_; }

    std::optional<gfx::Color> tagBackgroundColor() const { return lblBackgroundColor_; }
    void setTagBackgroundColor(std::optional<gfx::Color> color);
    // The look of the tags; a change shows with the next items given (or an explicit display()).
    gfx::Font font = gfx::Font::system(13);
    gfx::Font typeFont = gfx::Font::boldSystem(13);
    double labelMargin = 5;
    double bottomMargin = 5;
    double horizontalPadding = 7;
    double verticalPadding = 3;
    double minimumWidth = 0;
    bool automaticResize = false;
    bool viewOnly() const { return viewOnly_; }
    void setViewOnly(bool viewOnly);
    bool isEditing() const { return editing_; }
    void setEditing(bool editing);
    std::shared_ptr<JqTagListDelegate> tagDelegate() const { return tagDelegate_.lock(); }
    void setTagDelegate(std::weak_ptr<JqTagListDelegate> delegate) { tagDelegate_ = std::move(delegate); }

    // The tags now shown, in item order.
    std::vector<std::shared_ptr<JqTagView>> tagViews() const;

    // Makes every tag anew from the items: a layout pass runs it after the items, the settings or the width
    // changed.
    void display();
    void layoutSubviews() override;
    std::string className() const override { return "JqTagList"; }

private:
    struct Shown {
        std::string text, type;
        gfx::Color background;
    };
    Shown shownFor(const JqTagItem& item) const;
    void connect(JqTagView& tag, const JqTagItem& item);

    std::vector<JqTagItem> textArray_;
    gfx::Size sizeFit_;
    std::optional<gfx::Color> lblBackgroundColor_;
    bool viewOnly_ = false;
    bool editing_ = false;
    bool tagsChanged_ = true;
    double laidOutWidth_ = -1;
    std::weak_ptr<JqTagListDelegate> tagDelegate_;
};
