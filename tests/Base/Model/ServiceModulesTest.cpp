/*
 * Checks the small service modules: ads, photo booth, live items, badge, screen saver and web
 * links. Each is inserted into the fixture's context and then parsed, often several times, since
 * what a second import keeps or throws away differs by module. Ads and live items are replaced as
 * a whole, while the photo booth keeps its overlays when the key is missing. The photo booth also
 * hands the addresses of its pictures to the shared parser as files to load.
 */
#include "Base/Model/HVAd.h"
#include "Base/Model/HVAdCfg.h"
#include "Base/Model/HVAdModule.h"
#include "Base/Model/HVBadgeModule.h"
#include "Base/Model/HVLiveItem.h"
#include "Base/Model/HVLiveModule.h"
#include "Base/Model/HVPhotoBoothModule.h"
#include "Base/Model/HVScreenSaverModule.h"
#include "Base/Model/HVWebLinkModule.h"
#include "Base/Model/HVWebLinkModule2.h"
#include "ModelTestSupport.h"

using ServiceModulesTest = ModelTest;

TEST_F(ServiceModulesTest, AdRepliesReplaceTheWholeSet) {
    auto ads = HVAdModule::insertInManagedObjectContext(*context);
    ASSERT_TRUE(ads->parseJSON(
        json(R"({"version":3,"list":[{"id":1,"src":"p.png,l.png","time":5},{"id":2}]})"), 3, &error));
    EXPECT_EQ(ads->versionValue(), 3);
    EXPECT_EQ(ads->ads().size(), 2u);
    // The second ad has nothing but an id and is still accepted; a reply without "cfg" gives no
    // configurations.
    EXPECT_TRUE(ads->cfgs().empty());

    ASSERT_TRUE(ads->parseJSON(json(R"({"cfg":[{"mod":"exhibitor","loc":"TOP","adv":"1,2","rotate":-1}]})"),
                               3, &error));
    // This reply has no "list", and that empties the ads of the previous one: each reply stands
    // for the full state.
    EXPECT_TRUE(ads->ads().empty());
    ASSERT_EQ(ads->cfgs().size(), 1u);
    // The sign of -1 is kept, and the ad ids in "adv" stay one text rather than being split.
    EXPECT_EQ(ads->cfgs().front()->rotateValue(), -1);
    EXPECT_EQ(ads->cfgs().front()->adv(), "1,2");

    // The 7 is not an object, so the whole parse reports failure with code 110.
    EXPECT_FALSE(ads->parseJSON(json(R"({"list":[{"id":1},7]})"), 3, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 110);
}

TEST_F(ServiceModulesTest, PhotoBoothOverlaysTermsAndSendModes) {
    auto booth = HVPhotoBoothModule::insertInManagedObjectContext(*context);
    ASSERT_TRUE(booth->parseJSON(json(R"({"tp":"photobooth","settings":{"_id":"pb",
        "tabPicture":[{"url":"http://h/1.png"},{"name":"no url"},{"url":"http://h/3.png"}],
        "sendPicture":"Shared","cguPhotomaton":0,"cguPhotomatonText":"Terms",
        "introPhotomaton":1,"introPhotomatonText":"Hello"}})"),
                                 &parser, 4, &error))
        << error->localizedDescription();
    // The name comes from "tp", outside "settings", whereas the id is read from "_id" inside it.
    EXPECT_EQ(booth->name(), "photobooth");
    EXPECT_EQ(booth->id(), "pb");
    // The overlays are stored as one text with the character 0x1E between them, and the picture
    // without a "url" leaves no empty entry. In the literal the escape ends before "http", as h is
    // not a hex digit.
    EXPECT_EQ(booth->overlays(), "http://h/1.png\x1Ehttp://h/3.png");
    EXPECT_EQ(booth->overlayStrings(), (std::vector<std::string>{"http://h/1.png", "http://h/3.png"}));
    // Parsing also registers each overlay with the parser, so that the import knows which files to
    // fetch.
    EXPECT_TRUE(parser.filesToLoad().count("http://h/1.png"));
    EXPECT_TRUE(parser.filesToLoad().count("http://h/3.png"));
    // The flag decides over the text: with "cguPhotomaton" at 0 the terms read as empty although
    // "Terms" was sent, while the intro, with its flag at 1, shows its text.
    EXPECT_EQ(booth->cguText(), "");
    EXPECT_EQ(booth->introText(), "Hello");
    // Sent as "Shared" and matched without regard to case.
    EXPECT_TRUE(booth->sendPhotoOnShare());
    EXPECT_FALSE(booth->sendPhotoOnShareAndSave());

    struct Case {
        const char* send;
        bool share, all;
    };
    // The two answers exclude each other: "ALL" sets only the second, "shared" only the first, and
    // "never" neither.
    for (const auto& c :
         {Case{"ALL", false, true}, Case{"never", false, false}, Case{"shared", true, false}}) {
        booth->setSendPhoto(c.send);
        EXPECT_EQ(booth->sendPhotoOnShare(), c.share) << c.send;
        EXPECT_EQ(booth->sendPhotoOnShareAndSave(), c.all) << c.send;
    }

    // Without "tabPicture" the overlays stay; without "settings" the whole element fails.
    ASSERT_TRUE(booth->parseJSON(json(R"({"settings":{}})"), &parser, 4, &error));
    EXPECT_EQ(booth->overlayStrings()->size(), 2u);
    EXPECT_FALSE(booth->parseJSON(json(R"({"tp":"x"})"), &parser, 4, &error));
    booth->setOverlays("");
    // Empty text gives no list at all, not a list with one empty entry.
    EXPECT_FALSE(booth->overlayStrings());
}

TEST_F(ServiceModulesTest, LiveItemsAreRebuiltEachImport) {
    auto live = HVLiveModule::insertInManagedObjectContext(*context);
    ASSERT_TRUE(live->parseJSON(json(R"({"wall":{"name":"Wall","order":2},"twitter":{"name":"Feed","order":1},
                                        "news":"not an object"})"),
                                &parser, 4, &error));
    // Collected in a set, because the order of the items is not what is checked here.
    std::set<std::string> modules;
    for (const auto& item : live->items())
        modules.insert(item->module());
    // "news" holds a text instead of an object and is skipped; the import still succeeds.
    EXPECT_EQ(modules, (std::set<std::string>{"twitter", "wall"}));

    ASSERT_TRUE(live->parseJSON(json(R"({"news":{"name":"News"}})"), &parser, 4, &error));
    // "wall" and "twitter" are gone, as the second import names only "news".
    ASSERT_EQ(live->items().size(), 1u);
    EXPECT_EQ(live->items().front()->module(), "news");
    EXPECT_EQ(live->items().front()->name(), "News");

    EXPECT_FALSE(live->parseJSON(json("[]"), &parser, 4, &error));
    // A failed import does not bring the old items back: the list is empty afterwards.
    EXPECT_TRUE(live->items().empty());
}

TEST_F(ServiceModulesTest, BadgeKeepsItsNameAndTheSimpleModulesMapTheirKeys) {
    auto badge = HVBadgeModule::insertInManagedObjectContext(*context);
    badge->setName("badge");
    ASSERT_TRUE(badge->parseJSON(json(R"({"name":"Other","url":"http://b","method":"POST","input":"code",
                                         "codetype":"CODE39"})"),
                                 &parser, 4, &error));
    // The "name" in the JSON does not replace the one set beforehand, though the other keys are
    // read.
    EXPECT_EQ(badge->name(), "badge");
    EXPECT_EQ(badge->url(), "http://b");
    EXPECT_EQ(badge->codetype(), "CODE39");

    auto saver = HVScreenSaverModule::insertInManagedObjectContext(*context);
    ASSERT_TRUE(saver->parseJSON(json(R"({"text":"Welcome","time":90})"), &parser, 4, &error));
    EXPECT_EQ(saver->text(), "Welcome");
    EXPECT_EQ(saver->timeValue(), 90);

    auto link = HVWebLinkModule::insertInManagedObjectContext(*context);
    auto link2 = HVWebLinkModule2::insertInManagedObjectContext(*context);
    // Both web link modules read the same key, yet each keeps its own value.
    ASSERT_TRUE(link->parseJSON(json(R"({"link":"http://a"})"), &parser, 4, &error));
    ASSERT_TRUE(link2->parseJSON(json(R"({"link":"http://b"})"), &parser, 4, &error));
    EXPECT_EQ(link->link(), "http://a");
    EXPECT_EQ(link2->link(), "http://b");
    // An array in place of the object makes the parse fail.
    EXPECT_FALSE(link->parseJSON(json("[1]"), &parser, 4, &error));
}
