/*
 * Checks how an entity row turns one field of an event entity into what a table shows: a row type,
 * a title, a link, rendered HTML, web content or an action for a tap. A test builds a typed field,
 * hands it to a new row through setField, which configures the row, and then reads the row back.
 * Conditions the row depends on, such as the schemes that can be opened, the mail setting and
 * kiosk mode, must therefore be in place before the row is made. For link fields the tests also
 * run the row's block and look at the screen it returns.
 */
#include "Base/Model/HVExhibitor.h"
#include "Base/UI/StringExtensions.h"
#include "Modules/Entities/HVEntityTableViewRow.h"
#include "Modules/Entities/HVWebTableViewCellContent.h"
#include "Platform/Device/MailComposer.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Application.h"
#include "tests/Modules/Entities/EntityFixtures.h"
#include "tests/Modules/Entities/EntityTestScreen.h"

#include <set>

namespace {

// Holds the surroundings a row consults: which URL schemes can be opened, whether mail can be
// sent, and a sink that collects log lines. A test changes these between rows and makes a new row
// for each state.
class EntityRowsTest : public EntityFixtureTest {
protected:
    void SetUp() override {
        EntityFixtureTest::SetUp();
        // The hook looks in canOpenSchemes at each call, so a test can erase or insert a scheme
        // without installing the hook again.
        ui::Application::shared().setCanOpenURLHook(
            [this](const std::string& scheme) { return canOpenSchemes.count(scheme) > 0; });
        device::MailComposer::setCanSendMailSetting(true);
        // The sink that was in place is kept so that TearDown can put it back. The string_view is
        // copied into a string, as the line may not outlive the call.
        previousSink = fnd::setLogSink([this](std::string_view line) { logLines.emplace_back(line); });
    }
    // The hook and the sink both capture this fixture, so they are taken away here, before the
    // object they point to is destroyed. The base is torn down last, in the reverse order of
    // SetUp.
    void TearDown() override {
        fnd::setLogSink(previousSink);
        ui::Application::shared().setCanOpenURLHook({});
        device::MailComposer::setCanSendMailSetting(std::nullopt);
        EntityFixtureTest::TearDown();
    }

    // setField does the configuring, so whatever the field needs (image, target module, files)
    // must be set on it before it comes here.
    std::shared_ptr<HVEntityTableViewRow> rowFor(const std::shared_ptr<HVField>& field) {
        auto row = std::make_shared<HVEntityTableViewRow>();
        row->setField(field);
        return row;
    }
    std::shared_ptr<HVEntityTableViewRow> rowOfType(const std::string& type, const std::string& text) {
        return rowFor(typedField(type, text));
    }
    // A link field of the target module naming the target by its identifier.
    std::shared_ptr<HVEntityTableViewRow> linkRow(const std::string& type, const std::string& targetModule,
                                                  const std::string& targetId) {
        auto field = typedField(type, targetId);
        // The target has to be on the description before rowFor, since the row resolves its link
        // while it takes the field.
        field->entityFieldDescription()->setTargetModule(fnd::Value(targetModule));
        return rowFor(field);
    }
    // Counts lines, not occurrences: each comparison adds 0 or 1, so a line holding the text twice
    // still counts once.
    std::size_t linesContaining(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& line : logLines)
            n += line.find(text) != std::string::npos;
        return n;
    }

    std::set<std::string> canOpenSchemes{"http", "https", "tel"};
    std::vector<std::string> logLines;
    fnd::LogSink previousSink;
};

// A screen that says which maker made it.
class MadeScreen : public EntityTestScreen {
public:
    MadeScreen(std::shared_ptr<HVEntity> entity, std::string kind)
        : EntityTestScreen(std::move(entity)), kind(std::move(kind)) {}
    std::string kind;
};

// Registers a maker for three screen kinds, each stamping its name on the screen it makes, so a
// test can tell which one was chosen. Each lambda owns its name as a string, because it runs long
// after the loop variable is gone.
void installMakers() {
    for (auto [kind, name] : {std::pair{HVEntityScreenKind::Detail, "detail"},
                              std::pair{HVEntityScreenKind::Abstract, "abstract"},
                              std::pair{HVEntityScreenKind::News, "news"}})
        HVEntityBaseViewController::setScreenMaker(kind, [name = std::string(name)](const std::shared_ptr<HVEntity>& e) {
            return HVEntityBaseViewController::make<MadeScreen>(e, name);
        });
}

} // namespace

TEST_F(EntityRowsTest, EachFieldTypeGivesItsRowTypeTitleAndLink) {
    struct Case {
        std::string type, text;
        std::int32_t rowType;
        std::string title, url;
    };
    const Case cases[] = {
        {"phone", "+33 (4) 72 00 10", HVTableViewRowTypePhone, "+33 (4) 72 00 10", "tel:+334720010"},
        {"fax", "+33 4 72 01 10", HVTableViewRowTypeFax, "+33 4 72 01 10", ""},
        {"email", "ana@fair.example", HVTableViewRowTypeEmail, "ana@fair.example", "ana@fair.example"},
        {"url", "www.fair.example", HVTableViewRowTypeWeb, "www.fair.example", "http://www.fair.example"},
        {"address", "1 quai du Port", HVTableViewRowTypeAddress, "1 quai du Port", addressURL("1 quai du Port")},
        {"file", "https://fair.example/kit.pdf", HVTableViewRowTypeFile, "https://fair.example/kit.pdf",
         "https://fair.example/kit.pdf"},
        {"html", "<p>Hello</p>", HVTableViewRowTypeHTML, "", ""},
        {"htmli18n", "<p>Bonjour</p>", HVTableViewRowTypeHTML, "", ""},
        {"webview", "<h1>Page</h1>", HVTableViewRowTypeWebView, "", ""},
        {"webviewi18n", "<h1>Seite</h1>", HVTableViewRowTypeWebView, "", ""},
        {"text", "Gold", HVTableViewRowTypeText, "Gold", ""},
        {"texti18n", "Or", HVTableViewRowTypeText, "Or", ""},
        {"textarea", "Long text", HVTableViewRowTypeText, "Long text", ""},
        {"textareai18n", "Texte long", HVTableViewRowTypeText, "Texte long", ""},
        {"tags", "Fair", HVTableViewRowTypeTags, "", ""},
        {"tagEntities", "Fair", HVTableViewRowTypeTags, "", ""},
        {"gallery", "Photos", HVTableViewRowTypeGallery, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto row = rowOfType(c.type, c.text);
        EXPECT_EQ(row->type(), c.rowType);
        EXPECT_EQ(row->title(), c.title);
        EXPECT_EQ(row->url(), c.url);
        EXPECT_TRUE(row->imageToLoad().empty());
        EXPECT_FALSE(row->block());
        // Rendered text and web content exclude each other: the first exists for HTML rows alone,
        // the second for web view rows alone. These two kinds also have an empty title, as their
        // text is shown in another way.
        EXPECT_EQ(row->attributedText() != nullptr, c.rowType == HVTableViewRowTypeHTML);
        EXPECT_EQ(row->webContent() != nullptr, c.rowType == HVTableViewRowTypeWebView);
        if (row->webContent()) {
            EXPECT_EQ(row->webContent()->body(), c.text);
            // The height starts at 0, since nothing has laid out the page yet.
            EXPECT_EQ(row->webContent()->height(), 0);
        }
    }
    // The fallback for unknown types logs this phrase, so a count of zero over the whole table
    // proves that no listed type fell through to it.
    EXPECT_EQ(linesContaining("is yet to be implemented"), 0u);
}

// An unknown type becomes a text row with the raw text as title. Matching is by exact spelling:
// "HTML" is not "html", and "phonei18n" is unknown although "phone" and "texti18n" are known. The
// phone-like text gets no link either, because the type decides and not the content.
TEST_F(EntityRowsTest, TypesOutsideTheTableShowTheirTextAndAreLogged) {
    // Other letter case, and "i18n" variants of types that have none.
    for (std::string type : {"HTML", "Phone", "WebView", "phonei18n", "urli18n", "galleryi18n", "video"}) {
        SCOPED_TRACE(type);
        // The whole list is compared below, so lines from the previous type must go first; what
        // remains must be exactly one line.
        logLines.clear();
        auto row = rowOfType(type, "+33 4 72 00 10");
        EXPECT_EQ(row->type(), HVTableViewRowTypeText);
        EXPECT_EQ(row->title(), "+33 4 72 00 10");
        EXPECT_TRUE(row->url().empty());
        EXPECT_FALSE(row->attributedText());
        EXPECT_FALSE(row->webContent());
        EXPECT_EQ(logLines, std::vector<std::string>{"Row type \"" + type + "\" is yet to be implemented."});
    }
}

TEST_F(EntityRowsTest, APhoneRowWithAnImageDialsOnlyWhereItCan) {
    // Builds a new row on each call, because the conditions change between the checks and a row
    // takes them into account when it is configured.
    auto phone = [&] {
        auto field = typedField("phone", "+33 4 72 00 10");
        field->entityFieldDescription()->setImg(fnd::Value("https://fair.example/phone.png"));
        return rowFor(field);
    };
    auto row = phone();
    EXPECT_EQ(row->type(), HVTableViewRowTypePhone);
    EXPECT_EQ(row->imageToLoad(), "https://fair.example/phone.png");
    EXPECT_EQ(row->title(), "+33 4 72 00 10");
    EXPECT_EQ(row->url(), "tel:+334720010");

    // Without a scheme to dial with, the row has an empty URL. The scheme is put back afterwards
    // so that the kiosk check below has just one reason for its empty URL.
    canOpenSchemes.erase("tel");
    EXPECT_EQ(phone()->url(), "");
    canOpenSchemes.insert("tel");

    // Kiosk mode takes the link from phone and mail rows, though "tel" can be opened and mail can
    // be sent at this point; the number is still shown as title.
    event->setBorneValue(true);
    auto kiosk = phone();
    EXPECT_EQ(kiosk->url(), "");
    EXPECT_EQ(kiosk->title(), "+33 4 72 00 10");
    // Kiosk mode keeps web links.
    EXPECT_EQ(rowOfType("url", "fair.example")->url(), "http://fair.example");
    EXPECT_EQ(rowOfType("email", "ana@fair.example")->url(), "");
    event->setBorneValue(false);

    // Kiosk mode is off again by now, so the mail setting alone accounts for the missing link.
    device::MailComposer::setCanSendMailSetting(false);
    EXPECT_EQ(rowOfType("email", "ana@fair.example")->url(), "");
}

// Bold, italic and heading markup must not survive as separate fonts: the words stay, and one 12
// point font covers them all.
TEST_F(EntityRowsTest, HTMLIsShownInOneFontWhateverItsRuns) {
    auto row = rowOfType("html", "<p><b>Bold</b> and <i>italic</i> and <b><i>both</i></b></p><h1>Title</h1>");
    ASSERT_TRUE(row->attributedText());
    const gfx::AttributedString& text = *row->attributedText();
    EXPECT_NE(text.string().find("Bold and italic and both"), std::string::npos);
    std::vector<gfx::Font> fonts;
    // The callback runs once for each run of the attribute, so a single collected font means one
    // unbroken run over the full length. An ASSERT inside the lambda leaves just the lambda, which
    // is why the size is asserted again after it.
    text.enumerateAttribute(gfx::attr::Font, {0, text.length()},
                            [&](const gfx::AttributeValue& value, gfx::Range) {
                                ASSERT_TRUE(std::holds_alternative<gfx::Font>(value));
                                fonts.push_back(std::get<gfx::Font>(value));
                            });
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].name(), "HelveticaNeue");
    EXPECT_EQ(fonts[0].size(), 12);
}

// Rendering HTML is shared between rows with equal source text, and the number of renderings kept
// is limited. The test covers both sides: two rows with the same pointer, then a new pointer once
// other texts have pushed the old one out.
TEST_F(EntityRowsTest, RowsOfTheSameHTMLShareOneRenderedText) {
    auto first = rowOfType("html", "<p>The <b>same</b> text</p>");
    auto again = rowOfType("html", "<p>The <b>same</b> text</p>");
    auto other = rowOfType("html", "<p>Another text</p>");
    ASSERT_TRUE(first->attributedText() && again->attributedText() && other->attributedText());
    // Compares the shared pointers, not the characters, so equality means one object and not two
    // equal ones.
    EXPECT_EQ(first->attributedText(), again->attributedText()) << "rendered once";
    EXPECT_NE(first->attributedText(), other->attributedText());
    EXPECT_EQ(other->attributedText()->string(), "Another text");
    // Older texts leave the few kept; theirs is made again, the same.
    for (int i = 0; i < 10; ++i)
        rowOfType("html", "<p>Text " + std::to_string(i) + "</p>");
    auto later = rowOfType("html", "<p>The <b>same</b> text</p>");
    // The row in first still holds the old rendering, so its address cannot be used again and the
    // inequality is reliable. The next line compares the contents instead, which must be equal.
    EXPECT_NE(later->attributedText(), first->attributedText());
    EXPECT_EQ(*later->attributedText(), *first->attributedText());
}

// Both rows carry the same body, so an identifier derived from the text would be equal; it has to
// be new for each content object.
TEST_F(EntityRowsTest, EveryWebRowHasItsOwnContentIdentifier) {
    auto first = rowOfType("webview", "<p>One</p>");
    auto second = rowOfType("webviewi18n", "<p>One</p>");
    ASSERT_TRUE(first->webContent() && second->webContent());
    EXPECT_EQ(first->webContent()->id().size(), 36u);
    EXPECT_EQ(second->webContent()->id().size(), 36u);
    EXPECT_NE(first->webContent()->id(), second->webContent()->id());
}

// Spaces and tabs alone count as empty, but a line break does not: " \t " is empty and " \n " is
// not. A row that was never given a field is empty too.
TEST_F(EntityRowsTest, EmptinessFollowsTheTextExceptForGalleries) {
    EXPECT_TRUE(HVEntityTableViewRow().isEmpty());
    EXPECT_TRUE(rowOfType("text", " \t ")->isEmpty());
    EXPECT_FALSE(rowOfType("text", " \n ")->isEmpty());
    EXPECT_FALSE(rowOfType("text", "x")->isEmpty());

    auto gallery = typedField("gallery", "");
    EXPECT_TRUE(rowFor(gallery)->isEmpty());
    // A gallery is judged by its files: one file is enough to fill it, even with an empty text.
    addFile(gallery, "https://fair.example/photo1.png");
    EXPECT_FALSE(rowFor(gallery)->isEmpty());
    // A gallery's text does not count.
    EXPECT_TRUE(rowFor(typedField("gallery", "Photos"))->isEmpty());

    // Tags and links are judged by their text, not their list or target.
    auto tags = typedField("tags", "");
    // Two tags are in the list, yet the row is empty because the field's text is "". In the same
    // way the link to "map" counts as filled by its text "12", whether or not it leads anywhere.
    tags->setArrayVal(fnd::Value(std::string("Fair") + HVField::kArraySeparator + "Food"));
    EXPECT_TRUE(rowFor(tags)->isEmpty());
    EXPECT_FALSE(linkRow("link", "map", "12")->isEmpty());
    EXPECT_TRUE(linkRow("link", "lns", " ")->isEmpty());
}

// The title is changed by hand as a marker: had the second setField configured the row again, it
// would be back to "First". Setting null clears the field but leaves the title, so a row keeps its
// last appearance.
TEST_F(EntityRowsTest, SettingTheSameFieldAgainConfiguresNothing) {
    auto field = typedField("text", "First");
    HVEntityTableViewRow row;
    row.setField(field);
    row.setTitle("Changed");
    row.setField(field);
    EXPECT_EQ(row.title(), "Changed");
    row.setField(nullptr);
    EXPECT_EQ(row.field(), nullptr);
    EXPECT_EQ(row.title(), "Changed");
}

// The linked entity belongs to an "abstract" module, for which a reader screen is registered, but
// the link leads to the detail screen. An empty target module finds the entity just as "lns" does.
TEST_F(EntityRowsTest, ALinkToAnEntityOpensThePlainDetailScreenWhateverItsModule) {
    installMakers();
    auto startup = demoEntity("lns-startups-e1");
    ASSERT_TRUE(startup);
    ASSERT_EQ(startup->module()->type(), "abstract");
    for (std::string target : {"lns", ""}) {
        SCOPED_TRACE(target);
        auto row = linkRow("link", target, "lns-startups-e1");
        EXPECT_EQ(row->type(), HVTableViewRowTypeText);
        EXPECT_EQ(row->title(), startup->name());
        ASSERT_TRUE(row->block());
        // The block makes the screen when it is called; the cast also fails for null, so the next
        // line covers both a missing screen and one from another maker.
        auto screen = std::dynamic_pointer_cast<MadeScreen>(row->block()());
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->kind, "detail");
        EXPECT_EQ(screen->entity(), startup);
    }
    // The factory itself would have made the reader.
    auto reader = std::dynamic_pointer_cast<MadeScreen>(HVEntityBaseViewController::entityViewControllerWithEntity(startup));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->kind, "abstract");
}

// Links can also name catalogue items such as exhibitors. The row takes the item's name as title,
// and its block passes the item to the maker registered for that class.
TEST_F(EntityRowsTest, ALinkToACatalogueItemMakesTheScreenRegisteredForIt) {
    std::vector<std::string> made;
    registry->setItemScreenMaker("HVExhibitor", [&](const std::shared_ptr<store::Object>& item) {
        auto exhibitor = std::dynamic_pointer_cast<HVExhibitor>(item);
        made.push_back(exhibitor ? exhibitor->name() : "?");
        return std::make_shared<HVViewController>();
    });
    store::FetchRequest request("HVExhibitor");
    // The stored identifier is compared with the number 3 here, while the link below carries the
    // text "3"; both must lead to the same exhibitor.
    request.predicate = store::Predicate::format("id == %@", 3);
    auto exhibitors = context->fetch(request);
    ASSERT_EQ(exhibitors.size(), 1u);
    auto exhibitor = std::dynamic_pointer_cast<HVExhibitor>(exhibitors.front());

    // The text identifier finds the numbered item.
    auto row = linkRow("link", "exhibitor", "3");
    EXPECT_EQ(row->title(), exhibitor->name());
    ASSERT_TRUE(row->block());
    EXPECT_TRUE(row->block()());
    // One entry means the maker ran for the tap alone and not already while the row was being
    // configured.
    EXPECT_EQ(made, std::vector<std::string>{exhibitor->name()});

    // A kind whose screen is not registered gives no screen: the tap only deselects.
    store::FetchRequest speakers("HVSpeaker");
    auto speaker = context->fetch(speakers).front();
    // The field type "entities" is resolved in the same way as "link".
    auto speakerRow = linkRow("entities", "speaker", speaker->attributeValue("id").stringValue());
    EXPECT_EQ(speakerRow->title(), speaker->attributeValue("name").stringValue());
    ASSERT_TRUE(speakerRow->block());
    EXPECT_FALSE(speakerRow->block()());
}

// Covers a target module without a screen, a module name in the wrong letter case and identifiers
// that match nothing. In each case the row stays a text row with no title and no block, but
// isEmpty is still false because the identifier is the field's text.
TEST_F(EntityRowsTest, LinksWithoutAScreenOrTargetKeepNoTitleAndNoAction) {
    installMakers();
    for (auto [target, id] : {std::pair{"map", "1"}, std::pair{"media", "1"}, std::pair{"Exhibitor", "3"},
                              std::pair{"lns", "no-such-entity"}, std::pair{"exhibitor", "99999"}}) {
        SCOPED_TRACE(std::string(target) + " " + id);
        auto row = linkRow("link", target, id);
        EXPECT_EQ(row->type(), HVTableViewRowTypeText);
        EXPECT_EQ(row->title(), "");
        EXPECT_FALSE(row->block());
        EXPECT_FALSE(row->isEmpty());
    }
}

// The block exists because the target was there when the row was made. It must look again at the
// tap: it gives no screen after the deletion, both before the context is saved and after.
TEST_F(EntityRowsTest, ATargetDeletedBeforeTheTapGivesNoScreen) {
    installMakers();
    auto row = linkRow("link", "lns", "lns-partners-e2");
    ASSERT_TRUE(row->block());
    auto target = demoEntity("lns-partners-e2");
    context->deleteObject(target);
    EXPECT_FALSE(row->block()());
    ASSERT_TRUE(context->save());
    EXPECT_FALSE(row->block()());
}
