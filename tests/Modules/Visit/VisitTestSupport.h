// The screen fixture with the organiser-server stand-in, a configuration and a device that name it, a root
// navigation controller to present forms over, and small builders of plan records, notes and cards.
#pragma once

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVDevice.h"
#include "Base/Model/HVBadgeModule.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVNetworkingMeCard.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVNote.h"
#include "Base/Model/HVNoteSound.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/Network/HVRequest.h"
#include "Base/UI/HVNavigationController.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Net/HTTP.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Window.h"
#include "tests/Base/Network/NetworkTestSupport.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/UI/ShownAlerts.h"
#include "tools/eventserver/EventServer.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// SetUp builds in order of need: the base fixture's event and context, the server, the request
// environment, the event's modules, then the screens. The builders insert into the shared context
// and attach each record to the visit, a note or the networking module, so they need a SetUp that
// ran to its end.
class VisitTest : public ScreenTest {
protected:
    // A derived fixture can pass another device; the default is an iPhone.
    explicit VisitTest(ui::Device device = ui::Device::iPhone()) : ScreenTest(std::move(device)) {}
    void SetUp() override {
        ScreenTest::SetUp();
        // The shipped pictures, as the program finds them (the close button's among them).
        static bool imagesFound = false;
        // std::exchange returns the old value, so the path is added by the first test of the
        // process only; the application object is shared and would otherwise collect it once per
        // test.
        if (!std::exchange(imagesFound, true))
            ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
        // This first configuration only supplies the keys for the server's options. Its address is
        // a placeholder, since the real one is known only after start(); useServer then replaces
        // the whole object.
        config = std::make_shared<HVAppConfig>(configInfo("http://127.0.0.1:1"));
        eventserver::Options options;
        options.apiKey3 = config->apiKey3();
        options.apiKey4 = config->apiKey4();
        server = std::make_unique<eventserver::EventServer>(options);
        ASSERT_TRUE(server->start());
        useServer(server->baseURL());
        device = std::make_shared<HVDevice>(testDeviceSources("fr", "BE"));
        HVRequestEnvironment environment;
        // The environment reads the members at each call, not now, so a later useServer takes
        // effect without setting it again. The lambdas hold `this`, which is why TearDown must
        // clear them.
        environment.config = [this] { return config; };
        environment.device = [this] { return device; };
        environment.runningEventId = [this] { return std::optional<std::int64_t>(event->idValue()); };
        HVRequestEnvironment::set(environment);

        visitModule = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
        networkingModule = std::dynamic_pointer_cast<HVNetworkingModule>(event->moduleWithName("networking"));
        badgeModule = std::dynamic_pointer_cast<HVBadgeModule>(event->moduleWithName("badge"));
        // A module missing from the demo event ends SetUp here, before `visit` is read from it.
        ASSERT_TRUE(visitModule && visitModule->visit() && networkingModule && badgeModule);
        visit = visitModule->visit();

        root = std::make_shared<HVViewController>();
        nav = HVNavigationControllerIPhone::make(root);
        show(nav);
    }

    void TearDown() override {
        // Undoes what startSecureServer may have set, so that the test's certificate does not
        // carry over to the next test.
        net::setCertificateAuthorityFile("");
        secure.reset();
        server.reset();
        // Work still queued when the servers go runs now, while the environment and the members
        // its lambdas read still exist; clearing the environment first would leave that work
        // without them.
        fnd::RunLoop::main().runUntilIdle();
        HVRequestEnvironment::set({});
        ScreenTest::TearDown();
    }

    static fnd::Value configInfo(const std::string& base) {
        fnd::Value sarvik = fnd::Value::dictionary({
            {"eventId", 42},
            {"server", fnd::Value::dictionary({{"3", base}, {"4", base}})},
            {"secrets", fnd::Value::dictionary({{"apiKey3Seed", "abcdefghijklmnopqrstuvwxyz012345"},
                                                {"apiKey4", "K4K4K4K4K4K4K4K4K4K4K4K4K4K4K4K4K4K"}})},
        });
        return fnd::Value::dictionary({{"CFBundleShortVersionString", "2.5"},
                                       {"CFBundleIdentifier", "com.sarvik.tests"},
                                       {"Sarvik", sarvik}});
    }
    // A stand-in that speaks TLS only, with a certificate made for the test that the network layer trusts.
    void startSecureServer() {
        // A failed assertion leaves only this function, not the calling test; `secure` may then be
        // null or not started.
        std::string error;
        ASSERT_TRUE(eventserver::makeSelfSignedCertificate(folder / "cert.pem", folder / "key.pem", &error))
            << error;
        eventserver::Options options;
        options.apiKey3 = config->apiKey3();
        options.certificateFile = folder / "cert.pem";
        options.privateKeyFile = folder / "key.pem";
        secure = std::make_unique<eventserver::EventServer>(options);
        ASSERT_TRUE(secure->start(&error)) << error;
        // The configuration is not touched: requests go on to the plain server until the test
        // calls useServer with the secure one's address.
        net::setCertificateAuthorityFile((folder / "cert.pem").string());
    }
    // Names this address as the version-3 server.
    void useServer(const std::string& base) { config = std::make_shared<HVAppConfig>(configInfo(base)); }

    // The bound of 20 keeps a condition that never comes true from hanging the run. The result is
    // passed on for the test to assert.
    bool runUntil(const std::function<bool()>& done) { return fnd::RunLoop::main().runUntil(done, 20); }

    // An object of the demo event by its id.
    template <typename T> std::shared_ptr<T> object(const char* entity, const fnd::Value& id) {
        // The id is bound as an argument rather than written into the text, so the same predicate
        // serves number ids and the string ids of HVEntity.
        store::FetchRequest request(entity);
        request.predicate = store::Predicate::parse("id == %@", {store::Any(id)});
        auto found = context->fetch(request);
        EXPECT_FALSE(found.empty()) << entity << " " << id.stringValue();
        // A missing object fails the test but does not stop it, and the caller gets null. Null
        // also comes back, with no failure reported, when the object found is not a T.
        return found.empty() ? nullptr : std::dynamic_pointer_cast<T>(found.front());
    }

    store::ObjectPtr exhibitor(int id) { return object<store::Object>("HVExhibitor", fnd::Value(id)); }
    store::ObjectPtr conference(int id) { return object<store::Object>("HVConference", fnd::Value(id)); }
    store::ObjectPtr product(int id) { return object<store::Object>("HVProduct", fnd::Value(id)); }
    store::ObjectPtr speaker(int id) { return object<store::Object>("HVSpeaker", fnd::Value(id)); }
    // Takes text, unlike the four above: HVEntity objects are looked up by string ids.
    store::ObjectPtr entity(const char* id) { return object<store::Object>("HVEntity", fnd::Value(id)); }

    // Plans the item (relation and item key as the visit names them); `done` marks it visited.
    store::ObjectPtr plan(const char* recordEntity, const char* relation, const char* itemKey,
                          const store::ObjectPtr& item, bool done = false) {
        auto record = context->insertObject(recordEntity);
        record->setToOne(itemKey, item);
        // Written for planned items too, so the attribute is false rather than unset.
        record->setAttributeValue("done", fnd::Value(done));
        visit->addToMany(relation, record);
        return record;
    }
    // A note on the item, with a rating and a text when given.
    store::ObjectPtr note(const char* noteEntity, const char* relation, const char* itemKey,
                          const store::ObjectPtr& item, std::optional<int> rating = std::nullopt,
                          const std::string& text = {}) {
        auto note = context->insertObject(noteEntity);
        note->setToOne(itemKey, item);
        // No rating leaves the attribute unset, which differs in the store from a rating of 0; an
        // empty text is likewise not stored.
        if (rating)
            note->setAttributeValue("rating", fnd::Value(*rating));
        if (!text.empty())
            note->setAttributeValue("text", fnd::Value(text));
        // The visit's relation is filled last, when the note already has its item, rating and
        // text.
        visit->addToMany(relation, note);
        return note;
    }
    // A recording of the note; its file is written unless `missing`.
    std::string addSound(const store::ObjectPtr& note, const std::string& name, bool missing = false) {
        std::string path = (folder / name).string();
        // The stream is a temporary that closes at the end of its statement, so the file is
        // complete before the record names it: "a.caf" holds "caf:a.caf". With `missing`, the
        // record's path points at a file that was not written.
        if (!missing)
            std::ofstream(path, std::ios::binary) << "caf:" << name;
        auto sound = context->insertObject("HVNoteSound");
        sound->setAttributeValue("path", fnd::Value(path));
        note->addToMany("sounds", sound);
        return path;
    }
    std::shared_ptr<HVNetworkingMeCard> receiveCard(const std::string& firstName, const std::string& lastName,
                                                    std::optional<double> date = std::nullopt) {
        auto card = HVNetworkingMeCard::insertInManagedObjectContext(*context);
        card->setFirstName(fnd::Value(firstName));
        card->setLastName(fnd::Value(lastName));
        // Without a date the attribute stays unset, for cards that carry none.
        if (date)
            card->setDate(fnd::Value(fnd::Date(*date)));
        networkingModule->addMeCardsObject(card);
        return card;
    }

    // No alert gives "", while an alert with empty title and message gives "|", so the two can be
    // told apart.
    static std::string alertText(const std::shared_ptr<ui::AlertView>& alert) {
        return alert ? alert->title() + "|" + alert->message() : std::string();
    }
    // Null when no alert is shown; alertText accepts that, so the two can be chained.
    std::shared_ptr<ui::AlertView> lastAlert() const {
        auto alerts = shownAlerts();
        return alerts.empty() ? nullptr : alerts.back();
    }

    // Replaced as a whole by useServer, so a pointer copied earlier keeps the old address.
    std::shared_ptr<HVAppConfig> config;
    std::shared_ptr<HVDevice> device;
    std::unique_ptr<eventserver::EventServer> server;
    // Null until startSecureServer; it then runs beside the plain server.
    std::unique_ptr<eventserver::EventServer> secure;
    std::shared_ptr<HVVisitModule> visitModule;
    std::shared_ptr<HVNetworkingModule> networkingModule;
    std::shared_ptr<HVBadgeModule> badgeModule;
    std::shared_ptr<HVVisit> visit;
    std::shared_ptr<HVViewController> root;
    std::shared_ptr<HVNavigationControllerIPhone> nav;
};
