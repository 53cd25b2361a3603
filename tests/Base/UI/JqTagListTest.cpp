/*
 * Puts a tag list in a headless window and checks what it shows and reports. The fixture gives the
 * list a delegate that records calls; each test hands over items (shared strings, notes from the
 * in-memory store, or an empty item), mostly forces a layout, then reads the tag views' frames,
 * texts and colours or taps them through the driver. What a tap did is judged by what reached the
 * delegate. Tag views are fetched again after a layout, because the list may have made new ones.
 */
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/HVFieldNote.h"
#include "Base/Model/HVFieldSection.h"
#include "Base/UI/JqTagList.h"
#include "Base/UI/JqTagView.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "tests/Base/UI/ScreenTestSupport.h"

namespace {

// Keeps the shared pointers it is handed, so a test can check that the very same object came back
// and not just an equal text.
class RecordingTags : public JqTagListDelegate {
public:
    std::vector<std::shared_ptr<const std::string>> tags;
    std::vector<std::shared_ptr<HVFieldNote>> selected, removed;
    void selectedTag(const std::shared_ptr<const std::string>& tag) override { tags.push_back(tag); }
    void selectedNote(const std::shared_ptr<HVFieldNote>& note) override { selected.push_back(note); }
    void shouldRemoveNote(const std::shared_ptr<HVFieldNote>& note) override { removed.push_back(note); }
};

class TagListTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The width of 200 is what the wrapping tests count with, and the origin away from zero
        // lets the resize test tell a kept origin from a reset one.
        list = std::make_shared<JqTagList>(gfx::Rect{10, 100, 200, 300});
        list->setTagDelegate(delegate);
        driver.mainWindow().addSubview(list);
    }
    // Each call makes a new string object, so two items with equal text still differ by pointer.
    static JqTagItem text(const std::string& s) { return std::make_shared<const std::string>(s); }
    // Builds a note with its whole chain: note, field, description, section. An argument left out
    // leaves that attribute unset instead of empty; the section object exists even when it has no
    // name.
    std::shared_ptr<HVFieldNote> annotation(std::optional<std::string> sectionName, std::optional<std::string> note,
                                            std::optional<std::string> original) {
        auto section = HVFieldSection::insertInManagedObjectContext(*context);
        if (sectionName)
            section->setName(fnd::Value(*sectionName));
        auto description = HVFieldDescription::insertInManagedObjectContext(*context);
        description->setSection(section);
        auto field = HVField::insertInManagedObjectContext(*context);
        field->setEntityFieldDescription(description);
        auto a = HVFieldNote::insertInManagedObjectContext(*context);
        a->setField(field);
        if (note)
            a->setText(fnd::Value(*note));
        if (original)
            a->setOriginalText(fnd::Value(*original));
        notes.push_back(a);
        return a;
    }
    // Runs a layout pass now instead of waiting for one, and returns the views as they stand
    // afterwards. A vector taken earlier can be out of date once the items change.
    std::vector<std::shared_ptr<JqTagView>> layout() {
        list->setNeedsLayout();
        list->layoutIfNeeded();
        driver.settle();
        return list->tagViews();
    }

    std::shared_ptr<JqTagList> list;
    std::shared_ptr<RecordingTags> delegate = std::make_shared<RecordingTags>();
    std::vector<std::shared_ptr<HVFieldNote>> notes;
};

} // namespace

TEST_F(TagListTest, NoItemsGiveNoTagsAndTheBottomMarginPlusOne) {
    list->setTags({});
    EXPECT_TRUE(layout().empty());
    // With no lines the height is just the margin of 5 plus 1, while the width stays the list's
    // 200.
    EXPECT_EQ(list->fittedSize(), (gfx::Size{200, 6}));
    EXPECT_EQ(list->contentSize(), (gfx::Size{200, 6}));
}

TEST_F(TagListTest, TagsWrapAtTheWidthAndTheFittedHeightCoversTheLines) {
    list->setTags({text("one"), text("two"), text("three"), text("a much longer tag that fills a line"), text("x")});
    auto tags = layout();
    ASSERT_EQ(tags.size(), 5u);
    EXPECT_EQ(tags[0]->frame().origin, (gfx::Point{0, 0}));
    double h = tags[0]->frame().height();
    // Each tag follows the previous one 5 points on, or starts a new line at 0, 5 points lower.
    for (std::size_t i = 1; i < tags.size(); ++i) {
        gfx::Rect prev = tags[i - 1]->frame(), cur = tags[i]->frame();
        // A tag may move down only when it would not have fitted: with the previous one ending at
        // 150, a tag 60 wide would reach 150 + 5 + 60 = 215, past 200, so it wraps.
        if (cur.y() == prev.y())
            EXPECT_EQ(cur.x(), prev.maxX() + 5) << i;
        else {
            EXPECT_EQ(cur.x(), 0) << i;
            EXPECT_EQ(cur.y(), prev.y() + h + 5) << i;
            EXPECT_GT(prev.maxX() + 5 + cur.width(), 200) << i;
        }
        EXPECT_EQ(cur.height(), h) << "one line tall";
    }
    // The long tag takes a line of its own, cut to the width a tag may use (the list less twice 7).
    EXPECT_EQ(tags[3]->frame().x(), 0);
    // A label of at most 186 with 7 points on each side gives a tag of at most 200, exactly the
    // list's width.
    EXPECT_LE(tags[3]->label().frame().width(), 200 - 14);
    EXPECT_EQ(tags[3]->frame().width(), 7 + tags[3]->label().frame().width() + 7);
    EXPECT_EQ(list->fittedSize().height, tags.back()->frame().maxY() + 5 + 1);
    // The first tag never starts a new line, however wide.
    list->setTags({text("a much longer tag that fills a line and more")});
    EXPECT_EQ(layout()[0]->frame().origin, (gfx::Point{0, 0}));
}

TEST_F(TagListTest, WhatATagShowsForStringsAndAnnotations) {
    // The four notes cover the cases: own text and passage, passage only, neither, and a section
    // without a name.
    auto annotated = annotation("Abstract", "My note", "the passage");
    auto highlight = annotation("Ab", std::nullopt, "highlighted words");
    auto neither = annotation("Team", std::nullopt, std::nullopt);
    auto unnamed = annotation(std::nullopt, std::nullopt, "no section");
    list->setTagBackgroundColor(gfx::Color::rgb(0.2, 0.4, 0.6));
    list->setTags({annotated, highlight, neither, unnamed, text("plain"), std::monostate{}});
    auto tags = layout();
    ASSERT_EQ(tags.size(), 6u);
    // The rows follow the order of the items. The type is the first three characters of the
    // section name, so "Team" gives "Tea" and "Ab" stays whole. A note's own text wins over the
    // passage and also decides its colour; the list's colour reaches only the items that are not
    // notes.
    struct Expected {
        std::string type, text;
        gfx::Color background;
    } expected[] = {
        {"Abs", "My note", HVFieldNote::noteColor()},
        {"Ab", "highlighted words", HVFieldNote::highlightColor()},
        {"Tea", "", HVFieldNote::highlightColor()},
        {"", "no section", HVFieldNote::highlightColor()},
        {"", "plain", gfx::Color::rgb(0.2, 0.4, 0.6)},
        {"", "", gfx::Color::rgb(0.2, 0.4, 0.6)},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(tags[i]->typeLabel().text(), expected[i].type) << i;
        EXPECT_EQ(tags[i]->text(), expected[i].text) << i;
        EXPECT_EQ(tags[i]->backgroundColor(), expected[i].background) << i;
        EXPECT_EQ(tags[i]->button().accessibilityLabel(), expected[i].text) << i;
    }
    // The type area comes first: the text starts 4 points after it.
    EXPECT_EQ(tags[0]->typeLabel().frame().x(), 7);
    EXPECT_EQ(tags[0]->label().frame().x(), 7 + tags[0]->typeLabel().frame().width() + 4);
    // Without a set colour, plain tags are a light grey.
    list->setTagBackgroundColor(std::nullopt);
    EXPECT_EQ(layout()[4]->backgroundColor(), gfx::Color::rgb(0.93, 0.93, 0.93));
}

TEST_F(TagListTest, EditingShowsDeleteButtonsAndStillOpensAnnotations) {
    auto first = annotation("Abstract", "note", "passage");
    auto unnamed = annotation(std::nullopt, std::nullopt, "no section");
    list->setTags({first, unnamed});
    layout();
    // No layout follows this call, so the flag has to reach the tags that are already there.
    list->setEditing(true);
    auto tags = list->tagViews();
    for (const auto& tag : tags) {
        EXPECT_FALSE(tag->deleteButton().isHidden());
        EXPECT_TRUE(tag->typeLabel().isHidden());
        // Inside the tag, over its left part, also for a tag without a type.
        gfx::Rect frame = tag->deleteButton().frame();
        EXPECT_EQ(frame.origin, (gfx::Point{2, 2}));
        EXPECT_EQ(frame.height(), tag->frame().height() - 4);
    }
    // Tags made by a later layout take the list's flag.
    EXPECT_FALSE(layout()[0]->deleteButton().isHidden());
    // Fetched again because the layout just above may have replaced the views.
    tags = list->tagViews();
    driver.tap(driver.screenCenter(tags[1]->deleteButton()));
    EXPECT_EQ(delegate->removed, std::vector<std::shared_ptr<HVFieldNote>>{unnamed});
    EXPECT_EQ(list->tagViews().size(), 2u) << "the list removes nothing itself";
    gfx::Rect label = tags[0]->label().frame();
    // Aims 3 points inside the label's right end, since the delete button covers the left part and
    // would take the tap.
    driver.tap(tags[0]->convertPointTo({label.maxX() - 3, label.midY()}, nullptr));
    EXPECT_EQ(delegate->selected, std::vector<std::shared_ptr<HVFieldNote>>{first});
    list->setEditing(false);
    EXPECT_TRUE(list->tagViews()[0]->deleteButton().isHidden());
    EXPECT_FALSE(list->tagViews()[0]->typeLabel().isHidden());
}

TEST_F(TagListTest, ATappedStringTagReportsTheItemItself) {
    auto item = std::make_shared<const std::string>("Robotics");
    list->setTags({text("Other"), item});
    auto tags = layout();
    driver.tap(driver.screenCenter(*tags[1]));
    ASSERT_EQ(delegate->tags.size(), 1u);
    // Compares pointers: an equal copy of the string would fail here.
    EXPECT_EQ(delegate->tags[0], item);
    EXPECT_TRUE(delegate->selected.empty());
    // Pressing fades the tag; letting go outside brings it back.
    driver.touchDown(driver.screenCenter(*tags[0]));
    EXPECT_EQ(list->tagViews()[0]->alpha(), 0.66);
    // The list ends at x 210 and y 400, so this point is outside it as well as outside the tag.
    driver.touchMove({300, 500});
    driver.touchUp({300, 500});
    EXPECT_EQ(list->tagViews()[0]->alpha(), 1.0);
    EXPECT_EQ(delegate->tags.size(), 1u);
}

TEST_F(TagListTest, AViewOnlyListReportsTheTextThroughTheTagsOwnTap) {
    auto note = annotation("Abstract", "note text", "passage");
    list->setViewOnly(true);
    list->setTags({note});
    auto tags = layout();
    // The inner button listens to nothing in this mode, so the tap below can only be handled by
    // the tag itself.
    EXPECT_EQ(tags[0]->button().allControlEvents(), 0u);
    driver.tap(driver.screenCenter(*tags[0]));
    ASSERT_EQ(delegate->tags.size(), 1u);
    // The item is a note, so there is no string item to hand back; the delegate gets the shown
    // text instead, and is not told of the note.
    EXPECT_EQ(*delegate->tags[0], "note text");
    EXPECT_TRUE(delegate->selected.empty());
}

TEST_F(TagListTest, AutomaticResizeTakesTheFittedSizeAndKeepsTheOrigin) {
    list->setTags({text("one")});
    EXPECT_EQ(list->frame(), (gfx::Rect{10, 100, 200, 300})) << "without it, only a layout is asked";
    list->automaticResize = true;
    // With the flag set, handing over the items resizes the list at once, without a layout call
    // from the test.
    list->setTags({text("one"), text("two")});
    EXPECT_EQ(list->frame().origin, (gfx::Point{10, 100}));
    EXPECT_EQ(list->frame().size, list->fittedSize());
    EXPECT_LT(list->frame().height(), 300);
}
