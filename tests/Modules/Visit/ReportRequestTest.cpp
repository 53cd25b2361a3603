#include "Base/Model/HVNotePicture.h"
#include "Base/Model/HVNoteVideo.h"
#include "Modules/Visit/HVReportForm.h"
#include "Modules/Visit/HVReportViewController.h"
#include "Platform/Net/NetworkOperation.h"
#include "tests/Modules/Visit/VisitTestSupport.h"

#include <functional>
#include <map>

namespace {

using Values = std::map<std::string, std::string>;

class ReportRequestTest : public VisitTest {
protected:
    // The server has to be running before its port can go into the configured address.
    void SetUp() override {
        VisitTest::SetUp();
        startSecureServer();
        // Written with http, on the TLS listener's port: the report goes over https all the same.
        useServer("http://127.0.0.1:" + std::to_string(secure->port()) + "/");
        // The form takes the visit's own address before that of a card, badge or account, so
        // mymail is known in advance.
        visit->setEmailToSendTo(fnd::Value("visitor@example.org"));
        // With a fixed boundary the multipart body can be compared as literal text.
        net::NetworkOperation::setBoundaryGenerator([] { return std::string("BOUNDARY"); });
    }
    void TearDown() override {
        // The generator is static and would outlive the test; an empty function takes the fixed
        // one out again.
        net::NetworkOperation::setBoundaryGenerator({});
        VisitTest::TearDown();
    }

    // Sends the report with the modules of these names chosen (every offered one when none are named) and
    // the recordings when asked; the request as the stand-in received it.
    eventserver::RecordedRequest send(const std::vector<std::string>& chosen = {}, bool audio = false,
                                      bool cards = false) {
        secure->clearRequests();
        auto screen = std::make_shared<HVReportViewController>();
        auto form = screen->reportForm();
        // Leaving modules unset means everything offered is sent. A name that matches nothing,
        // such as "none", gives a list that is set but empty, which means no kind at all.
        if (!chosen.empty()) {
            form->modules.emplace();
            // A module goes by its id if it has one, otherwise by its name: "lns-news" is matched
            // as an id, "product" as a name.
            for (const auto& module : form->availableModules)
                if (std::find(chosen.begin(), chosen.end(),
                              module->id().empty() ? module->name() : module->id()) != chosen.end())
                    form->modules->push_back(module);
        }
        form->includeAudio = audio;
        form->includeMeCards = cards;
        // The two steps run without taps. save() comes first, so the choices are on the visit
        // before the request is made.
        screen->save();
        screen->send();
        // Until the answer's alert, which is then put away.
        EXPECT_TRUE(runUntil([&] { return !screen->uploadOperation(); }));
        for (const auto& alert : shownAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // If nothing arrived, an empty request is returned, so the caller's comparisons fail
        // instead of front() being called on an empty vector.
        auto received = secure->requests("/api/send/report");
        return received.empty() ? eventserver::RecordedRequest{} : received.front();
    }
    // The values that are not the base parameters.
    static Values itemValues(const eventserver::RecordedRequest& request) {
        // A parameter added to every report belongs in this set too; otherwise it turns up in each
        // exact comparison of item values.
        static const std::set<std::string> base = {"idEvent",   "idPhone",    "model", "screen", "lang",
                                                   "OSVersion", "appVersion", "OS",    "mymail"};
        Values values;
        for (const auto& [name, value] : request.formValues())
            if (!base.count(name))
                values[name] = value;
        return values;
    }
};

} // namespace

TEST_F(ReportRequestTest, TheAddressHeadersAndBaseParametersOfTheRequest) {
    plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(12));
    auto request = send();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/send/report");
    EXPECT_EQ(request.header("Api-Key"), config->apiKey3());
    EXPECT_EQ(request.header("Accept-Encoding"), "deflate, gzip");
    EXPECT_NE(request.header("Accept"), "application/json"); // not the request factory's
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    // Looking up a name that was not sent gives an empty string, so a missing parameter shows as a
    // plain mismatch.
    auto values = request.formValues();
    EXPECT_EQ(values["idEvent"], "42");
    EXPECT_EQ(values["idPhone"], "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    EXPECT_EQ(values["model"], "Test Board");
    EXPECT_EQ(values["screen"], "320x480");
    EXPECT_EQ(values["lang"], "fr");
    EXPECT_EQ(values["OSVersion"], "12");
    EXPECT_EQ(values["appVersion"], "2.5");
    EXPECT_EQ(values["OS"], "ios");
    EXPECT_EQ(values["mymail"], "visitor@example.org");
    // Exhibitor 12 is planned and not yet done, hence field 2 with "1". The exact comparison also
    // shows that no further parameter slipped into the request.
    EXPECT_EQ(itemValues(request), (Values{{"exhibitors[12][2]", "1"}}));

    // The host as configured, whatever its scheme.
    for (auto [address, host] : std::vector<std::pair<std::string, std::string>>{
             {"http://127.0.0.1:8642", "127.0.0.1:8642"},
             {"https://events.example.org/base/", "events.example.org/base"},
             {"events.example.org:8443", "events.example.org:8443"}})
        EXPECT_EQ(HVReportViewController::reportHost(address), host) << address;
}

// Item parameters read kind[id][field]. Field 0 is the rating, 1 the text, 2 whether a planned
// item is still to visit, 3 the number of photos and 4 the number of videos. Fields 3 and 4 come
// with a note even when they are 0, while a missing rating or text sends no parameter.
TEST_F(ReportRequestTest, ItemsNotesAndCardsBecomeTheirParameters) {
    // Card times are written in the event's time zone: 1780988400 is 07:00 UTC on 9 June 2026, so
    // 09:00 in Paris.
    event->setTimezone(fnd::Value("Europe/Paris"));
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> chosen;
        bool cards;
        Values expected;
    };
    // The arrange functions only run inside the loop, after the clean-up, so the records of one
    // case never meet those of another.
    const std::vector<Case> cases = {
        {"a planned exhibitor still to visit, without a note",
         [&] { plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(12)); },
         {},
         false,
         {{"exhibitors[12][2]", "1"}}},
        {"a visited exhibitor",
         [&] { plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(12), true); },
         {},
         false,
         {{"exhibitors[12][2]", "0"}}},
        {"a product note without rating or text",
         [&] { note("HVNoteProduct", "notesProducts", "product", product(7)); },
         {},
         false,
         {{"products[7][3]", "0"}, {"products[7][4]", "0"}}},
        {"a conference planned, done and noted with a rating of 0",
         [&] {
             // Planned and done gives field 2 as "0". The rating of 0 is a real rating and is
             // sent, unlike the absent one of the product note above.
             plan("HVVisitConference", "conferences", "conference", conference(3), true);
             note("HVNoteConference", "notesConferences", "conference", conference(3), 0, "Good talk");
         },
         {},
         false,
         {{"agenda[3][0]", "0"},
          {"agenda[3][1]", "Good talk"},
          {"agenda[3][2]", "0"},
          {"agenda[3][3]", "0"},
          {"agenda[3][4]", "0"}}},
        {"a speaker note counts its photos and videos",
         [&] {
             auto noted = note("HVNoteSpeaker", "notesSpeakers", "speaker", speaker(1), 5);
             for (int i = 0; i < 2; ++i)
                 noted->addToMany("photos", context->insertObject("HVNotePicture"));
             noted->addToMany("videos", context->insertObject("HVNoteVideo"));
         },
         {},
         false,
         {{"speakers[1][0]", "5"}, {"speakers[1][3]", "2"}, {"speakers[1][4]", "1"}}},
        {"only the kinds chosen",
         [&] {
             // Four items are planned and two kinds chosen. Both entities share one relation, yet
             // only the one from the chosen module may go out.
             plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(12));
             plan("HVVisitProduct", "products", "product", product(7));
             plan("HVVisitEntity", "listEntities", "entityObject", entity("lns-news-e1"));
             plan("HVVisitEntity", "listEntities", "entityObject", entity("lns-partners-e1"));
         },
         {"product", "lns-news"},
         false,
         {{"products[7][2]", "1"}, {"lns[lns-news-e1][2]", "1"}}},
        {"received cards, in the order received, their set fields numbered on",
         [&] {
             // Ada is stored first but received an hour after Bob, so Bob becomes card 0. The
             // second index counts the fields that are set and has no fixed meaning: Bob has no
             // e-mail, so his phone number takes 1, and his empty company still takes 2.
             auto ada = receiveCard("Ada", "Lovelace", 1780988400 + 3600);
             ada->setEmail(fnd::Value("ada@example.org"));
             auto bob = receiveCard("Bob", "Stone", 1780988400);
             bob->setPhoneNumber(fnd::Value("+33 1 23"));
             bob->setCompany(fnd::Value(""));
             bob->setNote(fnd::Value("Call back"));
             plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(12));
         },
         {"exhibitor"},
         true,
         {{"exhibitors[12][2]", "1"},
          {"networking[0][0]", "Bob Stone"},
          {"networking[0][1]", "+33 1 23"},
          {"networking[0][2]", ""},
          {"networking[0][3]", "2026-06-09 09:00"},
          {"networking[0][4]", "Call back"},
          {"networking[1][0]", "Ada Lovelace"},
          {"networking[1][1]", "ada@example.org"},
          {"networking[1][2]", "2026-06-09 10:00"}}},
        {"an empty choice sends the cards and nothing of the plan",
         [&] {
             // No time of receipt is given here, and the card sends its name alone.
             receiveCard("Ada", "Lovelace");
             plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(12));
         },
         {"none"},
         true,
         {{"networking[0][0]", "Ada Lovelace"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty plan.
        for (const char* relation :
             {"exhibitors", "conferences", "products", "speakers", "listEntities", "notesExhibitors",
              "notesConferences", "notesProducts", "notesSpeakers", "notesListEntities"})
            for (const auto& item : visit->toMany(relation))
                context->deleteObject(item);
        // The cards hang on the networking module, not on the visit, so the loop over the visit's
        // relations does not reach them.
        for (const auto& card : networkingModule->meCards())
            context->deleteObject(card);
        c.arrange();
        EXPECT_EQ(itemValues(send(c.chosen, false, c.cards)), c.expected);
    }
}

TEST_F(ReportRequestTest, RecordingsThatExistTravelAsFilePartsWhenAsked) {
    auto noted = note("HVNoteExhibitor", "notesExhibitors", "exhibitor", exhibitor(12), 3);
    // Numbers go to the recordings actually sent: with the first file gone, the second one becomes
    // exhibitors_12_0.
    addSound(noted, "first.caf", true); // gone: skipped, and it takes no number
    addSound(noted, "second.caf");
    auto empty = context->insertObject("HVNoteSound");
    noted->addToMany("sounds", empty); // no path

    // Recordings on the visit do not change the format by themselves; without the switch the
    // request stays a plain form.
    auto withoutAudio = send();
    EXPECT_EQ(withoutAudio.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");

    auto request = send({}, true);
    EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=\"BOUNDARY\"");
    const std::string& body = request.body;
    // In the multipart format the ordinary values travel as parts as well, here the note's rating
    // of 3.
    EXPECT_NE(
        body.find("--BOUNDARY\r\nContent-Disposition: form-data; name=\"exhibitors[12][0]\"\r\n\r\n3\r\n"),
        std::string::npos);
    EXPECT_NE(body.find("--BOUNDARY\r\nContent-Disposition: form-data; name=\"mymail\"\r\n\r\n"
                        "visitor@example.org\r\n"),
              std::string::npos);
    // The part's name is built from kind, item id, number and extension, while filename keeps the
    // name of the recording.
    EXPECT_NE(body.find("--BOUNDARY\r\nContent-Disposition: form-data; name=\"exhibitors_12_0.caf\"; "
                        "filename=\"second.caf\"\r\nContent-Type: application/octet-stream\r\n"
                        "Content-Transfer-Encoding: binary\r\n\r\ncaf:second.caf\r\n"),
              std::string::npos);
    EXPECT_EQ(body.find("first.caf"), std::string::npos);
    // A part numbered 1 would mean that the missing file or the sound without a path had been
    // counted.
    EXPECT_EQ(body.find("exhibitors_12_1"), std::string::npos);
    EXPECT_TRUE(body.ends_with("--BOUNDARY--\r\n\r\n"));
}
