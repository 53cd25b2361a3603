/*
 * Runs the photo booth's share path from the button to the server: a picture is taken, the terms
 * are asked, an activity is chosen, and the upload queue posts a copy to an event server started
 * by the fixture. The fixture points the shared services, configuration and request environment at
 * that server and moves documents and pictures into the test folder. Tests then compare three
 * places: files on disk, tasks in the queue and requests the server recorded. Uploads need time on
 * the main run loop, so a check must wait before it counts.
 */
#include "PhotoBoothTestSupport.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVDevice.h"
#include "Base/Core/LinkURL.h"
#include "Base/Network/HVRequest.h"
#include "Base/Network/HVUploadQueue.h"
#include "Modules/Media/HVPhotoBrowser.h"
#include "Platform/Device/MailComposer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/MailComposeViewController.h"
#include "tests/Base/Network/NetworkTestSupport.h"
#include "tests/Platform/Foundation/Settled.h"
#include "tools/eventserver/EventServer.h"

#include <filesystem>
#include <fstream>

namespace {

// Adds a real upload queue and configuration to the recording services. Both are plain fields read
// at each call, so a test can put in a new queue and the next caller gets it.
class BoothUploadServices : public RecordingServices {
public:
    std::shared_ptr<HVUploadQueue> queue;
    std::shared_ptr<HVAppConfig> configuration;
    std::shared_ptr<HVUploadQueue> uploadQueue() const override { return queue; }
    std::shared_ptr<HVAppConfig> config() const override { return configuration; }
};

// The parts of a multipart body by their names.
std::map<std::string, std::string> boothParts(const eventserver::RecordedRequest& request) {
    std::map<std::string, std::string> parts;
    std::string type = request.header("Content-Type");
    auto at = type.find("boundary=");
    if (at == std::string::npos)
        return parts;
    std::string boundary = type.substr(at + 9);
    // A quoted boundary loses its quotes: for "abc" the closing quote is at 4, so substr takes the
    // 3 characters from 1.
    if (boundary.size() >= 2 && boundary.front() == '"')
        boundary = boundary.substr(1, boundary.find('"', 1) - 1);
    boundary = "--" + boundary;
    const std::string& body = request.body;
    std::size_t start = body.find(boundary);
    while (start != std::string::npos) {
        start += boundary.size();
        if (body.compare(start, 2, "--") == 0)
            break;
        std::size_t headerEnd = body.find("\r\n\r\n", start);
        // The line break before a delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the part's content. When headerEnd is npos this search
        // finds nothing either, and the check below leaves the loop with the parts read so far.
        std::size_t next = body.find("\r\n" + boundary, headerEnd);
        if (headerEnd == std::string::npos || next == std::string::npos)
            break;
        std::string headers = body.substr(start, headerEnd - start);
        // The first match counts, so with name="photo"; filename="x.jpg" the key is photo: 6 skips
        // name=" and the length is end - name - 6 = 5.
        auto name = headers.find("name=\"");
        if (name != std::string::npos) {
            auto end = headers.find('"', name + 6);
            parts[headers.substr(name + 6, end - name - 6)] =
                body.substr(headerEnd + 4, next - headerEnd - 4);
        }
        start = next + 2;
    }
    return parts;
}

// The hooks it installs capture the fixture and read its fields when called, so TearDown must
// clear them before the members go.
class PhotoBoothSharingTest : public PhotoBoothTest {
protected:
    void SetUp() override {
        PhotoBoothTest::SetUp();
        fnd::setDocumentsDirectory((folder / "Documents").string());
        fnd::setPicturesDirectory((folder / "Pictures").string());
        fnd::TimeZone::setCurrent(fnd::TimeZone::named("Europe/Paris"));
        // The server's options need the configuration's keys, and its address is known only once
        // it runs. So a first configuration with a placeholder address supplies the keys, and a
        // second one is built on the real address.
        configuration = std::make_shared<HVAppConfig>(testConfigInfo("http://127.0.0.1:1"));
        eventserver::Options options;
        options.apiKey3 = configuration->apiKey3();
        options.apiKey4 = configuration->apiKey4();
        server = std::make_unique<eventserver::EventServer>(options);
        ASSERT_TRUE(server->start());
        configuration = std::make_shared<HVAppConfig>(testConfigInfo(server->baseURL()));
        HVAppConfig::setCurrent(configuration);
        deviceInfo = std::make_shared<HVDevice>(testDeviceSources("fr", "BE"));
        HVRequestEnvironment environment;
        environment.config = [this] { return configuration; };
        environment.device = [this] { return deviceInfo; };
        environment.runningEventId = [] { return std::optional<std::int64_t>(42); };
        HVRequestEnvironment::set(environment);

        defaults = std::make_unique<fnd::UserDefaults>((folder / "queue-defaults.plist").string());
        uploads = std::make_shared<BoothUploadServices>();
        uploads->runningEvent = services->runningEvent;
        uploads->context = services->context;
        uploads->configuration = configuration;
        uploads->queue = makeQueue();
        services = uploads;
        HVScreenServices::setShared(uploads);

        device::MailComposer::setCanSendMailSetting(true);
        device::MailComposer::setSender([this](const device::MailMessage& message) {
            mails.push_back(message);
            return true;
        });
        boothModule()->setSendPhoto("shared");
        boothModule()->setCguAcceptedValue(false);
    }
    void TearDown() override {
        device::MailComposer::setSender({});
        device::MailComposer::setCanSendMailSetting(std::nullopt);
        HVScreenServices::setShared(nullptr);
        uploads.reset();
        HVRequestEnvironment::set({});
        HVAppConfig::setCurrent(nullptr);
        server.reset();
        fnd::TimeZone::setCurrent(std::nullopt);
        fnd::setDocumentsDirectory("");
        fnd::setPicturesDirectory("");
        PhotoBoothTest::TearDown();
    }

    // Needs defaults to exist. Each call uses the same defaults and journal file, so a second
    // queue can restore what an earlier one saved.
    std::shared_ptr<HVUploadQueue> makeQueue() {
        HVUploadQueueServices queueServices;
        queueServices.reachable = [this] { return reachable; };
        queueServices.defaults = defaults.get();
        queueServices.journalPath = (folder / "HVUploadQueue.journal").string();
        queueServices.serverAddress = [this] { return std::optional<std::string>(server->baseURL()); };
        return std::make_shared<HVUploadQueue>(queueServices);
    }

    // A picture taken and shown in the browser, whose share button is pressed.
    void takeAndShare() {
        // A browser still open from an earlier share is used again, so a second call then shares
        // the same picture instead of taking a new one.
        if (!std::dynamic_pointer_cast<HVPhotoBrowser>(top())) {
            ASSERT_TRUE(captureAndWait());
        }
        ASSERT_TRUE(driver.tap("Share"));
        driver.wait(1);
    }

    std::shared_ptr<ui::MailComposeViewController> composer() const {
        return std::dynamic_pointer_cast<ui::MailComposeViewController>(nav->presentedViewController());
    }

    // Turns the main run loop until the server has at least count photo requests, and returns
    // false when the limit passes first. More than count also satisfies it, so an exact number
    // needs its own check.
    bool waitForUploads(std::size_t count) {
        return fnd::RunLoop::main().runUntil([&] { return server->requests("data/photo").size() >= count; },
                                             20);
    }

    // A folder that does not exist yet gives an empty list: the error code overload yields an end
    // iterator instead of throwing.
    std::vector<std::filesystem::path> filesIn(const std::filesystem::path& where) const {
        std::vector<std::filesystem::path> found;
        std::error_code code;
        for (const auto& entry : std::filesystem::directory_iterator(where, code))
            if (entry.path().extension() == ".jpg")
                found.push_back(entry.path());
        return found;
    }
    std::filesystem::path eventFolder() const { return configuration->documentPathForEventId(42); }

    std::unique_ptr<eventserver::EventServer> server;
    std::shared_ptr<HVAppConfig> configuration;
    std::shared_ptr<HVDevice> deviceInfo;
    std::unique_ptr<fnd::UserDefaults> defaults;
    std::shared_ptr<BoothUploadServices> uploads;
    std::vector<device::MailMessage> mails;
    bool reachable = true;
};

} // namespace

TEST_F(PhotoBoothSharingTest, TermsAcceptedOnceThenSavingUploadsNothingAndMailUploads) {
    openBooth(2);
    takeAndShare();
    ASSERT_TRUE(driver.find(boothModule()->cguText()));
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_accept")));
    driver.wait(1);
    EXPECT_TRUE(boothModule()->cguAcceptedValue());
    ASSERT_TRUE(driver.tap("Save to Pictures"));
    driver.wait(1);
    EXPECT_EQ(filesIn(folder / "Pictures").size(), 1u);
    EXPECT_TRUE(uploads->queue->queue().empty() && !uploads->queue->currentTask()) << "saving is no share";

    // Accepted for good: the sheet comes at once.
    takeAndShare();
    EXPECT_FALSE(driver.find(boothModule()->cguText()));
    ASSERT_TRUE(driver.tap("Mail"));
    driver.wait(1);
    auto mail = composer();
    ASSERT_TRUE(mail);
    ASSERT_EQ(mail->attachments().size(), 1u);
    EXPECT_EQ(mail->attachments()[0].mimeType, "image/jpeg");
    mail->setToRecipient("ana@fair.example");
    mail->send();
    driver.wait(1);
    ASSERT_EQ(mails.size(), 1u);
    ASSERT_TRUE(waitForUploads(1));

    auto request = server->requests("data/photo").front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/data/photo");
    EXPECT_EQ(request.header("Api-Key"), configuration->apiKey3());
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Accept-Encoding"), "deflate, gzip");
    auto parts = boothParts(request);
    auto picture =
        gfx::Image::decode(std::vector<std::uint8_t>(parts["photo"].begin(), parts["photo"].end()));
    ASSERT_TRUE(picture);
    // Fitted to 900 x 900 as the upload copy always is: the 300 x 400 composition grows to 675 x 900.
    EXPECT_EQ(picture->size(), (gfx::Size{675, 900}));
    // The picture has been checked by itself; without it the rest can be compared as one map,
    // where a missing, extra or changed field fails.
    parts.erase("photo");
    // The form's text parts travel percent-escaped, as every form of the version-3 server does.
    for (auto& [name, value] : parts)
        value = percentDecoded(value).value_or(value);
    std::map<std::string, std::string> expected{
        {"idPhone", deviceInfo->identifier()},
        {"model", deviceInfo->model()},
        {"lang", deviceInfo->language()},
        {"country", deviceInfo->country()},
        {"OSVersion", deviceInfo->systemVersion()},
        {"screen", deviceInfo->screenSize()},
        {"appVersion", "2.5"},
        {"OS", "ios"},
        {"timezone", "Europe/Paris"},
        {"layer", "https://booth.example/frame1.png"},
        {"brand", "Apple"},
        {"type", "mobile"},
        {"idEvent", "42"},
    };
    EXPECT_EQ(parts, expected);
    // Sent, the queue deletes its copy.
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return filesIn(eventFolder()).empty(); }, 10));
}

// Covers two ways out: leaving at the terms, then accepting them and leaving at the sheet.
// Refusing must keep the flag false so that the question returns, and at the end there may be
// neither a copy nor a task.
TEST_F(PhotoBoothSharingTest, RefusedTermsOrACancelledSheetUploadNothing) {
    openBooth(1);
    takeAndShare();
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_cancel")));
    driver.wait(1);
    EXPECT_FALSE(boothModule()->cguAcceptedValue());
    EXPECT_FALSE(driver.find("Save to Pictures"));
    takeAndShare();
    EXPECT_TRUE(driver.find(boothModule()->cguText())) << "the next share asks again";
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_accept")));
    driver.wait(1);
    ASSERT_TRUE(driver.tap("Cancel"));
    driver.wait(1);
    EXPECT_TRUE(filesIn(eventFolder()).empty());
    EXPECT_TRUE(uploads->queue->queue().empty() && !uploads->queue->currentTask());
}

// Goes through the modes in one booth. Saving uploads under "all" but not under "shared"; "never"
// uploads nothing even for a mail and skips the terms. The running total in sent is what the
// server should hold: 1 after the first row, and still 1 after the other two.
TEST_F(PhotoBoothSharingTest, EachSendModeUploadsAfterWhatItSays) {
    struct Case {
        const char* sendPhoto;
        const char* activity;
        bool uploads;
        bool asksTerms;
    };
    const Case cases[] = {
        {"all", "Save to Pictures", true, true},
        {"shared", "Save to Pictures", false, true},
        {"never", "Mail", false, false},
    };
    openBooth(1);
    ASSERT_TRUE(captureAndWait());
    std::size_t sent = 0;
    for (const auto& c : cases) {
        boothModule()->setSendPhoto(c.sendPhoto);
        // The first row accepts the terms, so without this reset the question would not come again
        // in the second.
        boothModule()->setCguAcceptedValue(false);
        takeAndShare();
        EXPECT_EQ(driver.find(boothModule()->cguText()) != nullptr, c.asksTerms) << c.sendPhoto;
        if (c.asksTerms) {
            ASSERT_TRUE(driver.tap(fnd::localizedString("global_accept")));
            driver.wait(1);
        }
        ASSERT_TRUE(driver.tap(c.activity)) << c.sendPhoto;
        driver.wait(1);
        if (auto mail = composer()) {
            mail->setToRecipient("ana@fair.example");
            mail->send();
            driver.wait(1);
        }
        if (c.uploads) {
            ASSERT_TRUE(waitForUploads(++sent)) << c.sendPhoto;
        }
        // An upload that should not happen could still arrive late, so the exact count is read
        // only once things have settled.
        ASSERT_TRUE(settled());
        EXPECT_EQ(server->requests("data/photo").size(), sent) << c.sendPhoto;
    }
}

TEST_F(PhotoBoothSharingTest, StoredPicturesFitIn900AndEachShareIsAFileAndATaskThatOutlivesARestart) {
    // Without a connection the tasks stay in the queue, where they can be inspected.
    reachable = false;
    openBooth(1);
    auto big = gfx::Image::filled(1200, 1600, gfx::Color::rgb(0.3, 0.6, 0.9));
    std::string first = booth->sendImage(big);
    std::string second = booth->sendImage(big);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    auto stored = gfx::Image::fromFile(first);
    ASSERT_TRUE(stored);
    // The longer side sets the scale: 900 / 1600 = 0.5625, and 1200 x 0.5625 = 675.
    EXPECT_EQ(stored->pixelWidth(), 675);
    EXPECT_EQ(stored->pixelHeight(), 900);
    ASSERT_EQ(uploads->queue->queue().size(), 2u);
    const auto& task = *uploads->queue->queue().front();
    EXPECT_EQ(task.fileKey(), "photo");
    EXPECT_EQ(task.path(), "api/data/photo");
    // The queue keeps the order of the shares: the front task carries the first file and, after
    // the restart, the back one carries the second.
    EXPECT_EQ(task.filePath(), first);
    EXPECT_EQ(task.parameters().at("layer"), "https://booth.example/frame1.png");
    EXPECT_EQ(task.headers().at("Api-Key"), configuration->apiKey3());
    EXPECT_EQ(std::filesystem::path(first).parent_path(), eventFolder());

    // The application stops and starts again: its queue finds both tasks and sends them.
    uploads->queue->stop();
    uploads->queue->save();
    // The old queue is stopped and saved before this one is made, and restore comes before start
    // so that the tasks are there to send. The connection returns only after the swap, so the
    // uploads counted below are the new queue's.
    uploads->queue = makeQueue();
    reachable = true;
    uploads->queue->restore();
    ASSERT_EQ(uploads->queue->queue().size(), 2u);
    EXPECT_EQ(uploads->queue->queue().back()->filePath(), second);
    uploads->queue->start();
    ASSERT_TRUE(waitForUploads(2));
}
