// The comments screen over the demo event's news, talking to the stand-in's social routes over loopback.
#include "Base/Model/HVComment.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/UI/HVCommentsOpener.h"
#include "Base/UI/HVNavigationController.h"
#include "Modules/Accounts/AccountsScreens.h"
#include "Modules/Accounts/HVCommentTableViewCell.h"
#include "Modules/Accounts/HVCommentView.h"
#include "Modules/Accounts/HVCommentsViewController.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "tests/Base/Network/AttendeeTestSupport.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

using eventserver::Fault;

// The day the demo fair opens: the demo comments were written the day before.
constexpr double kFairOpens = 1780988400;

// Joins the screen fixture with the attendee server environment. The environment is a plain base,
// so SetUp and TearDown start and stop it by hand.
class CommentsTest : public ScreenTest, protected AttendeeEnvironment {
protected:
    void SetUp() override {
        // The application object is shared by the tests of one process, so the search path is
        // added once, not on each SetUp.
        static bool imagesFound = false;
        if (!imagesFound) {
            ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
            imagesFound = true;
        }
        // The order matters: the server has to run before it can be seeded, and the item has to be
        // found before any test can open its comments. A failed assertion ends SetUp early, so
        // navigation may still be null in TearDown.
        ScreenTest::SetUp();
        startAttendeeEnvironment();
        auto social = demoevent::readBzip2File(SARVIK_SOURCE_DIR "/Resources/Event42/Social.json");
        ASSERT_TRUE(social);
        ASSERT_TRUE(server->social().seed(*social));
        // Fixes the present at the opening day, so that comments from the day before read
        // "Yesterday" whenever the tests run. The current clock has to be the virtual one by now,
        // as the result of the cast is used unchecked.
        std::dynamic_pointer_cast<fnd::VirtualClock>(fnd::Clock::current())->setWallTime(kFairOpens);
        registerAccountsScreens(*registry);
        item = newsItem("lns-news-e1");
        ASSERT_TRUE(item);
        root = std::make_shared<ui::ViewController>();
        root->setTitle("News");
        navigation = std::make_shared<ui::NavigationController>(root);
        show(navigation);
    }

    // Undoes SetUp in reverse: the screen goes first, while the server and the store it works with
    // are still there.
    void TearDown() override {
        closeScreen();
        stopAttendeeEnvironment();
        ScreenTest::TearDown();
    }

    // Returns the first match, or null when the store has no such item. The id is passed as an
    // argument and not pasted into the predicate's text.
    std::shared_ptr<HVEntity> newsItem(const std::string& id) {
        store::FetchRequest request("HVEntity");
        request.predicate = store::Predicate::parse("id == %@", {store::Any(id)});
        auto found = context->fetch(request);
        return found.empty() ? nullptr : std::dynamic_pointer_cast<HVEntity>(found.front());
    }

    bool answered(const std::function<bool()>& done) { return answeredWhileSettling(driver, done); }

    // What the news screen does each time it appears: reads the item's counters and comments.
    void loadComments(const std::shared_ptr<HVEntity>& entity) {
        // Skips the local cache, so the counters come from the server's present state even when a
        // test reads the same item again.
        auto request = HVRequest::getRequest("v1.1/social/lns-news/" + entity->id(),
                                             HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 4);
        request.setCommonParametersAndHeadersWithVersion(4);
        auto delegate = std::make_shared<RecordingAttendeeDelegate>();
        auto runner = HVAttendeeRequest::initWithRequest(request);
        runner->setDelegate(delegate);
        runner->start();
        // Waits for any callback; the next line then tells an answer from a failure. The tests
        // call signInDirectly before this helper, so no sign-in form comes up.
        ASSERT_TRUE(answered([&] { return delegate->callbacks() > 0; }));
        ASSERT_EQ(delegate->responses.size(), 1u);
        std::optional<HVError> error;
        // Imports into the store's own object, which is what the screen reads when it opens.
        ASSERT_TRUE(entity->parseCommentsJSON(fnd::parseJSON(delegate->responses[0]), 4, &error));
    }

    // Opens the comments as the news screen does: titled, presented in a modal navigation controller by the
    // news screen's navigation controller.
    void openScreen(bool focus = false, std::shared_ptr<HVEntity> entity = nullptr) {
        // Goes through the registry as the app does, so the registration of the slot is tested
        // too. The cast gives null if the slot makes another kind of screen. Without an entity,
        // the fixture's item is used.
        screen = std::dynamic_pointer_cast<HVCommentsViewController>(
            HVScreenRegistry::shared()->make<HVCommentsScreenSlot>(entity ? entity : item, focus));
        ASSERT_TRUE(screen);
        // The navigation controller is the presenter, and closeScreen dismisses through the same
        // one.
        navigation->presentViewController(HVModalNavigationController::make(screen), true);
        driver.wait(1);
    }

    // Can be called repeatedly, as TearDown calls it after tests that have already closed their
    // screen. Null is allowed for when SetUp stopped early. Releasing the fixture's reference is
    // what allows the controller to be destroyed.
    void closeScreen() {
        if (navigation && navigation->presentedViewController())
            navigation->dismissViewController(false);
        driver.settle();
        screen.reset();
    }

    // Waits for the screen's requests to answer.
    bool requestsAnswered() {
        // This is true at once when nothing was sent, so a test that needs proof of sending also
        // looks at the server's requests.
        return answered([&] { return screen->requestsInFlight().empty(); });
    }

    // The count bar read out: "|" for a flexible space, otherwise an item's title or picture name.
    std::vector<std::string> countBar() const {
        // With both switches on, the result is "|", "chat-2", "5", "|", "thumbs-up", "1", "|", so
        // index 2 is the number of comments and index 5 the number of likes.
        std::vector<std::string> out;
        for (const auto& entry : screen->countBar()->items())
            out.push_back(entry->isSpace()         ? std::string("|")
                          : entry->title().empty() ? entry->accessibilityLabel()
                                                   : entry->title());
        return out;
    }

    // The authors of the listed comments, top to bottom, as the table shows them.
    std::vector<std::string> listedAuthors() const {
        // Asks the controller for the object of each row, so rows scrolled out of view are listed
        // too. A row that holds no comment shows as "?".
        auto table = screen->tableView();
        std::vector<std::string> authors;
        for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
            auto comment = std::dynamic_pointer_cast<HVComment>(screen->objectAtIndexPath(*table, {0, row}));
            authors.push_back(comment ? comment->author() : "?");
        }
        return authors;
    }

    // The comment view showing the author's comment.
    std::shared_ptr<HVCommentView> commentViewOf(const std::string& author) const {
        // Looks only at cells on screen and takes the first match, so the result is null both for
        // a comment that is not listed and for one scrolled away.
        for (const auto& cell : screen->tableView()->visibleCells())
            if (auto commentCell = std::dynamic_pointer_cast<HVCommentTableViewCell>(cell))
                if (auto view = commentCell->commentView();
                    view && view->comment() && view->comment()->author() == author)
                    return view;
        return nullptr;
    }

    // The visible alert, or none.
    std::shared_ptr<ui::AlertView> alert() const { return alertTitled(driver, "Error"); }

    // The message of the visible alert and its tag, dismissed.
    std::pair<std::string, long> takeAlert() {
        // Without an alert this gives an empty message and tag 0. Tag 0 also belongs to liking the
        // item, so the message is what shows that there was an alert.
        auto shown = alert();
        if (!shown)
            return {};
        std::pair<std::string, long> taken{shown->message(), shown->tag()};
        driver.tap("Cancel");
        driver.settle();
        return taken;
    }

    // The tap gives the field the cursor, which typing needs. Old text is removed directly, while
    // the new text arrives as key strokes, as from a user.
    void typeComment(const std::string& text) {
        auto field = screen->commentTextField();
        driver.tap(driver.screenCenter(*field));
        field->setText("");
        driver.type(text);
    }

    // Takes a comma-separated list of switches, such as "like,text". The tests set it before they
    // open the screen.
    void setSocialBar(const char* parameters) {
        item->module()->setSocialBarParameters(fnd::Value(parameters));
    }

    std::shared_ptr<HVEntity> item;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
    // Set by openScreen and null while no screen is open.
    std::shared_ptr<HVCommentsViewController> screen;
};

// Authors stand for their comments throughout the tests, each named after the part that the
// comment plays in the seeded data.
const std::string kWaiting = "Emma Michel", kReported = "Farid Lefèvre", kNewest = "David Simon",
                  kOldest = "Bruno Moreau", kLiked = "Chloé Laurent";

} // namespace

TEST_F(CommentsTest, TheCountBarFollowsTheCommentAndLikeSwitchesAndCountsHiddenComments) {
    signInDirectly();
    loadComments(item);
    struct Case {
        const char* socialBar;
        std::vector<std::string> bar;
    } cases[] = {
        // Five comments, the reported one among them although the list hides it.
        {"like,text", {"|", "chat-2", "5", "|", "thumbs-up", "1", "|"}},
        {"text", {"|", "chat-2", "5", "|"}},
        {"like", {"|", "thumbs-up", "1", "|"}},
        {"", {"|"}},
    };
    // Each case opens a new screen, because the bar is expected to follow the switches set just
    // before. The list has four rows in all of them, one fewer than the five counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.socialBar);
        setSocialBar(c.socialBar);
        openScreen();
        EXPECT_EQ(countBar(), c.bar);
        EXPECT_EQ(listedAuthors().size(), 4u);
        closeScreen();
    }
}

TEST_F(CommentsTest, TheListShowsTheItemsCommentsNewestFirstWithoutReportedOnesAndFollowsAnswers) {
    signInDirectly();
    loadComments(item);
    // Another item's comments stay out.
    loadComments(newsItem("lns-news-e2"));
    // The four authors all belong to the first item, so the second item's comments, now in the
    // store as well, are filtered out.
    openScreen();
    EXPECT_EQ(listedAuthors(), (std::vector<std::string>{kWaiting, kNewest, kLiked, kOldest}));

    // Reporting the newest published comment takes it out of the list as soon as the answer is in.
    screen->didReportComment(*commentViewOf(kNewest), commentViewOf(kNewest)->comment());
    ASSERT_TRUE(requestsAnswered());
    // The list shrinks from four to three while the count stays at 5, because reported comments
    // are hidden but still counted.
    EXPECT_EQ(listedAuthors(), (std::vector<std::string>{kWaiting, kLiked, kOldest}));
    EXPECT_EQ(countBar()[2], "5");
    EXPECT_FALSE(commentViewOf(kNewest));
}

TEST_F(CommentsTest, EachActionPostsItsFormWithTheTokenAndItsAnswerReplacesLikesAndComments) {
    auto tokens = signInDirectly();
    loadComments(item);
    openScreen();
    // The cases share one screen and run in this order, so each starts from the state that the
    // previous one left.
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* path;
        std::map<std::string, std::string> form;
        std::function<void()> check;
    } cases[] = {
        {"like the item",
         [&] { ASSERT_TRUE(driver.tap("thumbs-up")); },
         "/v1.1/social/like",
         {{"entityId", "lns-news-e1"}},
         [&] {
             // The seeded item has one like, and the answer replaces it with 2 in the store and in
             // the bar.
             EXPECT_EQ(item->likesValue(), 2);
             EXPECT_EQ(countBar()[5], "2");
         }},
        {"like a comment",
         [&] {
             // Looked up when the action runs and not when the table is built, because earlier
             // answers may have refreshed the cells.
             auto view = commentViewOf(kOldest);
             driver.tap(driver.screenCenter(*view->likeButton()));
         },
         "/v1.1/social/like",
         {{"commentId", "lns-news-e1-k1"}},
         [&] { EXPECT_EQ(commentViewOf(kOldest)->likeLabel()->text(), "2"); }},
        {"write a comment",
         [&] {
             typeComment("See you there");
             ASSERT_TRUE(driver.tap("paper-airplane"));
         },
         "/v1.1/social/comment",
         {{"moduleId", "lns-news"}, {"entityId", "lns-news-e1"}, {"txt", "See you there"}},
         [&] {
             // Success empties the field, and an empty field disables the send button.
             EXPECT_EQ(screen->commentTextField()->text(), "");
             EXPECT_FALSE(screen->submitButton()->isEnabled());
             EXPECT_EQ(countBar()[2], "6");
             // The new comment waits for moderation, at the top of the list.
             EXPECT_EQ(listedAuthors().front(), kEmail);
         }},
        {"report a comment",
         [&] {
             auto view = commentViewOf(kLiked);
             driver.tap(driver.screenCenter(*view->moreButton()));
             // The sheet has to be up before its Report button can be tapped.
             driver.settle();
             ASSERT_TRUE(driver.tap("Report"));
         },
         "/v1.1/social/report",
         {{"commentId", "lns-news-e1-k2"}},
         [&] { EXPECT_FALSE(commentViewOf(kLiked)); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the log, so that exactly one request can be expected although two of the cases
        // post to the same route.
        server->clearRequests();
        c.act();
        ASSERT_TRUE(requestsAnswered());
        auto sent = server->requests(c.path);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, "POST");
        // The token travels in the query and not among the form fields.
        EXPECT_EQ(sent[0].queryValues()["access_token"], tokens.accessToken);
        auto form = sent[0].formValues();
        // Compares only the listed fields. A missing one reads as empty and fails, while
        // additional ones are ignored.
        for (const auto& [key, value] : c.form)
            EXPECT_EQ(form[key], value) << key;
        EXPECT_FALSE(alert());
        c.check();
    }
    // Nothing of this is saved by the screen.
    EXPECT_TRUE(services->take("saveContext").empty());
    // The answers did reach the store's context and stay there as unsaved changes.
    EXPECT_TRUE(context->hasChanges());
}

TEST_F(CommentsTest, AnEmptyAnswerChangesNothingAndAFailureShowsTheContextsErrorAndKeepsTheText) {
    signInDirectly();
    loadComments(item);
    openScreen();

    // An empty body, and one that is not text at all (the runner hands it over empty).
    for (auto kind : {Fault::Kind::Envelope, Fault::Kind::Garbage}) {
        // The prefix covers the like, comment and report routes alike, so the fault meets
        // whichever action comes next.
        server->addFault({kind, "/v1.1/social/", 200, "", 0, 1});
        ASSERT_TRUE(driver.tap("thumbs-up"));
        ASSERT_TRUE(requestsAnswered());
        EXPECT_FALSE(alert());
        // The count stays at the 1 loaded from the server: an empty answer is neither imported nor
        // shown as an error.
        EXPECT_EQ(item->likesValue(), 1);
    }

    // The tag tells which action failed: 0 for liking the item, 1 for liking a comment, 2 for
    // writing and 3 for reporting.
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* message;
        long tag;
    } cases[] = {
        {"like the item", [&] { screen->like(); }, "Your like could not be sent. Please try again.", 0},
        {"like a comment",
         [&] { screen->didLikeComment(*commentViewOf(kOldest), commentViewOf(kOldest)->comment()); },
         "Your like could not be sent. Please try again.", 1},
        {"write a comment",
         [&] {
             typeComment("Kept text");
             driver.tap("paper-airplane");
         },
         "Your comment could not be sent. Please try again.", 2},
        {"report a comment",
         [&] { screen->didReportComment(*commentViewOf(kLiked), commentViewOf(kLiked)->comment()); },
         "The comment could not be reported. Please try again.", 3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->addFault({Fault::Kind::Status, "/v1.1/social/", 500, R"({"error":"down"})", 0, 1});
        c.act();
        ASSERT_TRUE(requestsAnswered());
        // Compares message and tag together, since both like actions share one message and differ
        // only in the tag.
        EXPECT_EQ(takeAlert(), (std::pair<std::string, long>{c.message, c.tag}));
    }
    // The text typed in the third case is still there after the fourth, so the user can send it
    // again.
    EXPECT_EQ(screen->commentTextField()->text(), "Kept text");
    EXPECT_EQ(item->likesValue(), 1);
    EXPECT_EQ(listedAuthors().size(), 4u);
}

TEST_F(CommentsTest, AnAnswerThatDoesNotImportShowsItsDescriptionAndRefreshesTheCounters) {
    signInDirectly();
    loadComments(item);
    openScreen();
    // The first body is not JSON at all; the second parses but is an array, which the import does
    // not accept either.
    for (const auto& fault :
         {Fault{Fault::Kind::Envelope, "/v1.1/social/", 200, "<html>Bad gateway</html>", 0, 1},
          Fault{Fault::Kind::Envelope, "/v1.1/social/", 200, R"([1, 2])", 0, 1}}) {
        // A stale count bar shows that the counters are refreshed after the failure.
        screen->countBar()->setItems({});
        server->addFault(fault);
        screen->like();
        ASSERT_TRUE(requestsAnswered());
        // The text comes from the import's error, so it only has to be there, while the tag still
        // names the action.
        auto [message, tag] = takeAlert();
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(tag, 0);
        // The bar emptied above is filled again with the old counts, since nothing was imported.
        EXPECT_EQ(countBar(), (std::vector<std::string>{"|", "chat-2", "5", "|", "thumbs-up", "1", "|"}));
    }
}

TEST_F(CommentsTest, TheCommentFieldSendsNonBlankTextsAndRepliesToAnAuthor) {
    signInDirectly();
    loadComments(item);
    openScreen();
    auto send = screen->submitButton();
    // Spaces and tabs alone do not enable the button; a single visible character does, even with
    // spaces around it.
    for (const auto& [text, enabled] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {"   ", false}, {" \t ", false}, {" x ", true}, {"Hello", true}}) {
        typeComment(text);
        EXPECT_EQ(send->isEnabled(), enabled) << "'" << text << "'";
    }
    // The send button stays disabled for spaces; the return key sends them anyway.
    typeComment("   ");
    // Only what the tap and the return key cause from here on may be counted.
    server->clearRequests();
    driver.tap(driver.screenCenter(*send));
    driver.settle();
    // The tap on the disabled button started nothing, so the single request found below comes from
    // the return key.
    EXPECT_TRUE(screen->requestsInFlight().empty());
    driver.type("\n");
    ASSERT_TRUE(requestsAnswered());
    auto sent = server->requests("/v1.1/social/comment");
    ASSERT_EQ(sent.size(), 1u);
    // The text is sent as typed, without trimming.
    EXPECT_EQ(sent[0].formValues()["txt"], "   ");
    EXPECT_EQ(screen->commentTextField()->text(), "");

    // Reply, through the more sheet.
    screen->cancelEditing();
    driver.tap(driver.screenCenter(*commentViewOf(kOldest)->moreButton()));
    driver.settle();
    ASSERT_TRUE(driver.tap("Reply"));
    driver.settle();
    // The reply begins with the author's name, here "@Bruno Moreau ", and a trailing space so that
    // the user can type on. It counts as non-blank text, so sending is already possible.
    EXPECT_EQ(screen->commentTextField()->text(), "@" + kOldest + " ");
    EXPECT_TRUE(send->isEnabled());
    EXPECT_TRUE(screen->commentTextField()->isFirstResponder());
}

TEST_F(CommentsTest, TheFieldTakesTheCursorOnTheFirstAppearanceWhenAskedAndTheAccessoryHidesTheKeyboard) {
    signInDirectly();
    // No comments are loaded here, as the cursor and the keyboard do not depend on them.
    openScreen(false);
    EXPECT_FALSE(screen->commentTextField()->isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    closeScreen();

    openScreen(true);
    auto field = screen->commentTextField();
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    // The accessory stands right above the keyboard with its cancel button.
    auto accessory = ui::Keyboard::shared().accessoryView();
    ASSERT_TRUE(accessory);
    // The accessory has a window of its own, so the frames can be compared: its lower edge has to
    // meet the keyboard's upper edge exactly.
    EXPECT_EQ(accessory->window()->frame().maxY(), ui::Keyboard::shared().frame().y());
    ASSERT_TRUE(driver.tap("Cancel"));
    driver.settle();
    // Cancel gives up the cursor, and the keyboard and its accessory go with it.
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_FALSE(ui::Keyboard::shared().accessoryView());
    EXPECT_FALSE(driver.find("Cancel"));

    // Coming back to the screen does not take the cursor again.
    auto other = std::make_shared<ui::ViewController>();
    // Pushing and popping another controller makes the screen appear a second time without being
    // created anew, so the request for the cursor must already be used up.
    screen->navigationController()->pushViewController(other, false);
    driver.settle();
    screen->navigationController()->popViewController(false);
    driver.settle();
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(CommentsTest, CommentViewsShowModerationLikesAndTheMoreSheetAsTheModuleAllows) {
    signInDirectly();
    loadComments(item);
    openScreen();
    auto waiting = commentViewOf(kWaiting), published = commentViewOf(kLiked);
    ASSERT_TRUE(waiting && published);
    // A comment that awaits moderation shows this text in place of its date, stands on grey and
    // offers no more button.
    EXPECT_EQ(waiting->dateAndTimeLabel()->text(), "Waiting for moderation");
    EXPECT_EQ(waiting->backgroundColor(), gfx::Color::grey(0.9));
    EXPECT_TRUE(waiting->moreButton()->isHidden());
    // Depends on the clock that SetUp sets to the opening day.
    EXPECT_EQ(published->dateAndTimeLabel()->text(), "Yesterday");
    EXPECT_EQ(published->backgroundColor(), gfx::Color::white());
    EXPECT_FALSE(published->moreButton()->isHidden());
    EXPECT_FALSE(published->likeButton()->isHidden());
    EXPECT_EQ(published->likeLabel()->text(), "3");

    // Opens the sheet, notes which of the three titles can be found and closes it again, so that
    // the next call starts without one. The result has the order of the titles in the loop, not
    // their order on screen.
    auto sheetButtons = [&](const std::shared_ptr<HVCommentView>& view) {
        driver.tap(driver.screenCenter(*view->moreButton()));
        driver.settle();
        std::vector<std::string> shown;
        for (const char* title : {"Reply", "Report", "Cancel"})
            if (driver.find(title))
                shown.push_back(title);
        driver.tap("Cancel");
        driver.settle();
        return shown;
    };
    EXPECT_EQ(sheetButtons(published), (std::vector<std::string>{"Reply", "Report", "Cancel"}));
    closeScreen();

    // The start-ups' social bar: comment likes on, reports off. Without comment likes, no like button.
    for (const auto& [parameters, likes, report] : std::vector<std::tuple<const char*, bool, bool>>{
             {"text,commentLike", true, false}, {"text", false, false}}) {
        SCOPED_TRACE(parameters);
        setSocialBar(parameters);
        openScreen();
        auto view = commentViewOf(kLiked);
        EXPECT_EQ(!view->likeButton()->isHidden(), likes);
        EXPECT_EQ(sheetButtons(view), report ? (std::vector<std::string>{"Reply", "Report", "Cancel"})
                                             : (std::vector<std::string>{"Reply", "Cancel"}));
        closeScreen();
    }
}

TEST_F(CommentsTest, ARowIsAsHighAsItsMessagePlus64) {
    signInDirectly();
    loadComments(item);
    openScreen();
    auto table = screen->tableView();
    // The message wraps at the table's width, so the heights only hold for that width.
    const double width = table->bounds().width();
    // Measures one line in the 12-point system font, which makes the expected heights follow the
    // font's real metrics instead of a fixed number.
    gfx::TextLayout oneLine(
        gfx::AttributedString("Count me in.", {{gfx::attr::Font, gfx::Font::system(12)}}));
    const double line = oneLine.size().height;
    // At this width the first message fits on one line and the second needs three.
    for (const auto& [author, lines] : std::vector<std::pair<std::string, int>>{{kLiked, 1}, {kOldest, 3}}) {
        SCOPED_TRACE(author);
        auto view = commentViewOf(author);
        ASSERT_TRUE(view);
        double height = HVCommentView::estimatedHeightWithMessage(view->comment()->message(), width);
        // Allows a deviation of 1 for each line: a message of three lines may differ by 3 from
        // three line heights plus 64.
        EXPECT_NEAR(height, lines * line + 64, lines * 1.0);
        auto authors = listedAuthors();
        // The position among the listed authors is the row number, since the table has these rows
        // in section 0.
        int row = int(std::find(authors.begin(), authors.end(), author) - authors.begin());
        // The table must use the estimate unchanged, and the message label gets what remains after
        // the fixed 64.
        EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, row}).height(), height);
        EXPECT_NEAR(view->messageLabel()->frame().height(), height - 64, 0.001);
    }
}

TEST_F(CommentsTest, ALikeWithoutATokenSignsTheAttendeeInAndGoesThrough) {
    // The demo counters are in the store already (the news screen read them before).
    {
        // Imports the server's data without a request, so the like below is the first thing that
        // needs a token.
        std::optional<HVError> error;
        ASSERT_TRUE(item->parseCommentsJSON(
            fnd::parseJSON(eventserver::SocialAPI::commentsJSON(server->social().entity("lns-news-e1"))), 4,
            &error));
    }
    openScreen();
    ASSERT_TRUE(driver.tap("thumbs-up"));
    // The like without a token brings up the sign-in form over the comments.
    ASSERT_TRUE(answered([&] { return driver.find("Email") != nullptr; }));
    fillField(driver, "Email", kEmail);
    fillField(driver, "Password", kPassword);
    ASSERT_TRUE(driver.tap("Submit"));
    // The like counts as in flight until its retry is answered, so this wait covers the log-in as
    // well.
    ASSERT_TRUE(answered([&] { return screen->requestsInFlight().empty(); }));
    // The sign-in's dismissal ends.
    driver.wait(1);
    // The navigation presents the comments and these in turn present the sign-in, so the second
    // level has to be empty again.
    EXPECT_FALSE(navigation->presentedViewController()->presentedViewController());
    auto likes = server->requests("/v1.1/social/like");
    ASSERT_EQ(likes.size(), 2u);
    // A missing parameter reads as empty too, so this holds whether the first attempt sent no
    // token or a blank one.
    EXPECT_TRUE(likes[0].queryValues()["access_token"].empty());
    EXPECT_EQ(likes[1].queryValues()["access_token"], *HVAttendeeRequest::accessToken());
    EXPECT_FALSE(alert());
    // Two requests were sent, but the like counts once: 1 becomes 2.
    EXPECT_EQ(countBar()[5], "2");
}

TEST_F(CommentsTest, AnAnswerAfterTheScreenHasClosedReachesNoOne) {
    signInDirectly();
    loadComments(item);
    openScreen();
    // The server receives the like but holds back its answer, so the screen can close in between.
    server->addFault({Fault::Kind::TakeThenStall, "/v1.1/social/like", 200, "", 0, 1});
    ASSERT_TRUE(driver.tap("thumbs-up"));
    ASSERT_TRUE(answered([&] { return server->requests("/v1.1/social/like").size() == 1; }));
    // These handles do not own the requests, so they can show later that the request has ended.
    auto running = screen->requestsInFlight();
    ASSERT_EQ(running.size(), 1u);
    // Watches the controller without keeping it alive; it expires only if the running request does
    // not hold the screen either.
    std::weak_ptr<HVCommentsViewController> gone = screen;
    closeScreen();
    EXPECT_TRUE(gone.expired());
    server->clearFaults();
    // The request ends once the stall is lifted, although its screen is gone.
    ASSERT_TRUE(answered([&] { return running[0].expired(); }));
    EXPECT_FALSE(alert());
    // The answer was not imported: the like stays as it was in the store.
    EXPECT_EQ(item->likesValue(), 1);
}

TEST_F(CommentsTest, GoldenCommentsOnAPhone) {
    signInDirectly();
    loadComments(item);
    openScreen();
    const auto golden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Accounts/golden";
    // The dates in the picture depend on the clock fixed in SetUp, so the image stays the same
    // from day to day.
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "CommentsGoldenTest", "comments"));
    // Puts the cursor into the comment field, so the typed text lands there and the second picture
    // includes the keyboard. The wait lets it come to rest first.
    screen->comment();
    driver.type("Looking forward to it");
    driver.wait(1);
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "CommentsGoldenTest", "comments-keyboard"));
}
