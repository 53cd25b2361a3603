/*
 * Drives the form that asks an exhibitor for its documentation, from the opener that presents it
 * to the request the test server receives. Each test sets the visitor's address where it needs
 * one, opens the form, taps Submit and then compares the posted fields, the alert and whether the
 * form is still presented. Failures are arranged as faults on the server before the tap. An alert
 * has to be closed before the next submission, because the helper that waits for one takes
 * whatever is showing.
 */
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVNetworkingMyMeCard.h"
#include "Base/UI/HVDocumentationOpener.h"
#include "Modules/Visit/HVDocumentationForm.h"
#include "Modules/Visit/HVDocumentationViewController.h"
#include "Modules/Visit/VisitScreens.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/TextView.h"
#include "tests/Modules/Visit/VisitTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"
#include "tests/Platform/Foundation/Settled.h"

using eventserver::Fault;

namespace {

class DocumentationRequestTest : public VisitTest {
protected:
    // Opens the request as the exhibitor card does, through the opener the module installs.
    std::shared_ptr<HVDocumentationViewController> open(const std::string& mean = "SHEET") {
        registerVisitScreens(*registry);
        // The opener presents the form and does not hand it over, so the screen has to be found
        // afterwards through the navigation.
        EXPECT_TRUE(HVScreenRegistry::shared()->make<HVDocumentationSlot>(HVDocumentationRequest{"Harbour Tools", 12, mean, "exhibitor"}));
        driver.wait(1);
        auto wrapper = nav->presentedViewController();
        // The form comes wrapped in a navigation controller of its own. If something else is
        // presented, or nothing, the result is null and the caller's check stops the test.
        auto* stack = dynamic_cast<ui::NavigationController*>(wrapper.get());
        return stack ? std::dynamic_pointer_cast<HVDocumentationViewController>(
                           stack->viewControllers().front())
                     : nullptr;
    }
    void typeComment(HVDocumentationViewController& screen, const std::string& text) {
        auto cell = screen.cellForKey("comment");
        ASSERT_TRUE(cell && cell->inputView());
        // Tapping the middle of the input gives it the focus, which typing needs.
        driver.tap(driver.screenCenter(*cell->inputView()));
        driver.type(text);
    }
    // Taps the button row and waits for the answer's alert.
    std::shared_ptr<ui::AlertView> submitAndWait() {
        EXPECT_TRUE(driver.tap("Submit"));
        // No alert may be open when this is called: the wait would end at once, and an old alert
        // be returned as the new answer.
        EXPECT_TRUE(runUntil([] { return !shownAlerts().empty(); }));
        driver.settle();
        return lastAlert();
    }
};

} // namespace

TEST_F(DocumentationRequestTest, SendsTheFieldsAndClosesAfterTheSuccessMessage) {
    visit->setEmailToSendTo(fnd::Value("visitor@example.org"));
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->mean(), "SHEET");
    EXPECT_EQ(screen->titleForHeaderInSection(*screen->tableView(), 0),
              "Harbour Tools will send its documentation to this address.");
    EXPECT_EQ(screen->documentationForm()->email, "visitor@example.org");
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Visit/golden",
                                    "VisitGoldenTest", "documentation-request"));
    typeComment(*screen, "Price list, please");
    // Discards the saves made so far, so that the single one counted at the end is the one made on
    // closing.
    services->take("saveContext");

    auto alert = submitAndWait();
    auto sent = server->requests("/api/send/ddedoc");
    ASSERT_EQ(sent.size(), 1u);
    auto fields = sent[0].formValues();
    EXPECT_EQ(fields["email"], "visitor@example.org");
    EXPECT_EQ(fields["txt"], "Price list, please");
    EXPECT_EQ(fields["mean"], "SHEET");
    // The id given to the opener as the number 12 arrives as text, like the other form values.
    EXPECT_EQ(fields["id"], "12");
    EXPECT_EQ(fields["type"], "exhibitor");
    EXPECT_EQ(fields["idEvent"], "42"); // the common parameters of the request factory
    EXPECT_FALSE(screen->connection());
    EXPECT_FALSE(screen->hud()->isShowing());

    // The server's text, with one OK; the form goes once it is read, after the store is saved.
    EXPECT_EQ(alertText(alert), "|ok");
    // A success does not close the form by itself; that waits for the OK, so the visitor can read
    // the answer.
    EXPECT_TRUE(nav->presentedViewController());
    ASSERT_TRUE(driver.tap("OK"));
    driver.wait(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(services->take("saveContext").size(), 1u);
    // Nothing of the request is stored.
    EXPECT_EQ(visit->emailToSendTo(), "visitor@example.org");
}

TEST_F(DocumentationRequestTest, AnEmptyCommentSendsNoTextAndTheMeansComesFromTheCaller) {
    visit->setEmailToSendTo(fnd::Value("visitor@example.org"));
    auto screen = open("QRCODE");
    ASSERT_TRUE(screen);
    submitAndWait();
    auto sent = server->requests("/api/send/ddedoc");
    ASSERT_EQ(sent.size(), 1u);
    auto fields = sent[0].formValues();
    // Asks whether the field is there at all. Reading it with [] would give an empty text for a
    // missing field and an empty one alike.
    EXPECT_EQ(fields.count("txt"), 0u);
    EXPECT_EQ(fields["mean"], "QRCODE");
}

// Where the address comes from is tested with the report's, which fills it the same way.
TEST_F(DocumentationRequestTest, WithoutAnAddressTheFormAsksForOneAndSendsNothing) {
    auto screen = open();
    ASSERT_TRUE(screen);
    auto alert = submitAndWait();
    EXPECT_EQ(alertText(alert), "Warning|Please enter your e-mail address.");
    // The address is checked before anything is sent, so the server must not have seen a request.
    EXPECT_TRUE(server->requests("/api/send/ddedoc").empty());
}

TEST_F(DocumentationRequestTest, AnswersAndFailuresKeepTheFormOpenWithTheirMessage) {
    visit->setEmailToSendTo(fnd::Value("visitor@example.org"));
    // An error text from the server is shown as it stands. An answer without a usable message, an
    // unreadable one and a dropped connection share the general text; a bare "success": true falls
    // among them too.
    struct Case {
        Fault fault;
        const char* shown;
    };
    const Case cases[] = {
        {{Fault::Kind::Envelope, "/api/send/ddedoc", 0, R"({"error":"Unknown exhibitor"})", 0, 1},
         "Warning|Unknown exhibitor"},
        {{Fault::Kind::Envelope, "/api/send/ddedoc", 0, R"({"success":true})", 0, 1},
         "Warning|Something went wrong. Please try again."},
        {{Fault::Kind::Garbage, "/api/send/ddedoc", 0, "", 0, 1},
         "Warning|Something went wrong. Please try again."},
        {{Fault::Kind::Drop, "/api/send/ddedoc", 0, "", 0, 1},
         "Warning|Something went wrong. Please try again."},
    };
    // One form serves all the cases, so each pass also shows that the form can be submitted again
    // after the failure before it.
    auto screen = open();
    ASSERT_TRUE(screen);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        server->addFault(c.fault);
        auto alert = submitAndWait();
        EXPECT_EQ(alertText(alert), c.shown);
        EXPECT_FALSE(screen->connection());
        EXPECT_FALSE(screen->hud()->isShowing());
        // Closing the alert is needed for the next pass as well, which waits for a new one.
        ASSERT_TRUE(driver.tap("OK"));
        driver.settle();
        EXPECT_TRUE(nav->presentedViewController());
        EXPECT_EQ(screen->documentationForm()->email, "visitor@example.org");
    }
}

TEST_F(DocumentationRequestTest, ClosingTheFormCancelsItsRunningRequest) {
    visit->setEmailToSendTo(fnd::Value("visitor@example.org"));
    // The server takes the request and holds back its answer, so the form can be closed while the
    // request is running.
    server->addFault({Fault::Kind::Stall, "/api/send/ddedoc", 0, "", 0, -1});
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.tap("Submit"));
    // Waits until the request has reached the server; closing earlier would not test a running
    // one.
    ASSERT_TRUE(runUntil([&] { return !server->requests("/api/send/ddedoc").empty(); }));
    auto connection = screen->connection();
    ASSERT_TRUE(connection);
    EXPECT_TRUE(screen->hud()->isShowing());

    std::weak_ptr<HVDocumentationViewController> weak = screen;
    // The test's own pointer is dropped, so the weak one shows whether anything else keeps the
    // screen. The connection is still held here, and must not be what does.
    screen.reset();
    ASSERT_TRUE(driver.tap("close"));
    driver.wait(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_TRUE(weak.expired());

    server->clearFaults(); // the stand-in answers now, to nobody
    ASSERT_TRUE(settled());
    driver.settle();
    EXPECT_TRUE(shownAlerts().empty());
}
