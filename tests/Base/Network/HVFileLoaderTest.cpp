#include "NetworkTestSupport.h"

#include "Base/Network/HVFileLoader.h"
#include "Base/UI/HVEventPictureView.h"
#include "Base/UI/HVImageLoading.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Net/ImageCache.h"
#include "Platform/Net/ImageLoader.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Snapshot.h"

#include <filesystem>
#include <fstream>

using eventserver::Fault;
namespace fs = std::filesystem;

namespace {

std::string bytesOf(const std::vector<std::uint8_t>& data) {
    return std::string(data.begin(), data.end());
}

bool isPNG(const std::string& bytes) {
    return bytes.rfind("\x89PNG", 0) == 0;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Records what each callback heard, by address and context.
struct FileDelegate : HVFileLoaderDelegate {
    struct Call {
        std::string what, url;
        std::shared_ptr<void> context;
        std::string file;
    };
    std::vector<Call> calls;
    std::vector<double> ratios;

    void didLoadFile(HVFileLoader&, const std::string& file, const std::string& url,
                     const std::shared_ptr<void>& context) override {
        calls.push_back({"load", url, context, file});
    }
    void didLoadRatio(HVFileLoader&, double ratio, const std::string&,
                      const std::shared_ptr<void>&) override {
        ratios.push_back(ratio);
    }
    void didFailToLoadFileAtURL(HVFileLoader&, const std::string& url,
                                const std::shared_ptr<void>& context) override {
        calls.push_back({"fail", url, context, {}});
    }
};

class FileLoaderTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        root = fs::path(std::getenv("SARVIK_TEST_TMP")) / "fileloader" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fnd::setCachesDirectory((root / "Caches").string());
        fnd::Bundle::setMainPath((root / "App").string());
        net::ImageCache::shared().clearMemory();

        logoPNG = bytesOf(gfx::Image::filled(8, 4, gfx::Color::rgb(1, 0, 0))->pngData());
        writeFile(root / "App/Event42/logo.png", logoPNG);
        writeFile(root / "App/Event42/notes.txt", "plain words");

        eventserver::EventContent event;
        event.eventJSON = "{}";
        event.filesFolder = root / "served";
        for (int i = 0; i < 12; ++i)
            writeFile(event.filesFolder / ("photo" + std::to_string(i) + ".jpg"),
                      bytesOf(gfx::Image::filled(6, 6, gfx::Color::rgb(0, 0, 1))->jpegData()));
        writeFile(event.filesFolder / "big.png",
                  bytesOf(gfx::Image::filled(900, 900, gfx::Color::grey(0.5))->pngData()));
        writeFile(event.filesFolder / "words.txt", "not an image");
        server->publish(42, event);
    }

    void TearDown() override {
        net::ImageCache::shared().clearMemory();
        fnd::Bundle::setMainPath("");
        fnd::setCachesDirectory("");
        NetworkTest::TearDown();
    }

    std::string fileURL(const std::string& name) { return server->baseURL() + "/files/42/" + name; }

    fs::path root;
    std::string logoPNG;
};

} // namespace

TEST_F(FileLoaderTest, AtMostFiveDownloadsRunAndEachEndStartsTheNext) {
    server->addFault({Fault::Kind::Stall, "/files/", 0, "", 0, -1});
    HVFileLoader loader(42);
    auto delegate = std::make_shared<FileDelegate>();
    for (int i = 0; i < 12; ++i)
        loader.loadFileAtURL(fileURL("photo" + std::to_string(i) + ".jpg"), delegate, nullptr, false);
    EXPECT_EQ(loader.pendingFilesCount(), 12u);
    EXPECT_TRUE(server->requests().size() == 0);

    loader.start();
    ASSERT_TRUE(waitForRequests(5, ".jpg"));
    // Five run and no sixth has started beside them: the next starts only when one ends.
    EXPECT_EQ(server->requests(".jpg").size(), 5u);
    EXPECT_EQ(net::ImageLoader::shared().runningDownloads(), 5u);
    EXPECT_EQ(loader.pendingFilesCount(), 12u);

    // The stalled five fail (503); each end starts one more, and those succeed.
    server->clearFaults();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return delegate->calls.size() == 12; }, 20));
    EXPECT_EQ(loader.pendingFilesCount(), 0u);
    EXPECT_EQ(server->requests(".jpg").size(), 12u);
    int loads = 0;
    for (const auto& call : delegate->calls)
        if (call.what == "load") {
            ++loads;
            EXPECT_TRUE(isPNG(call.file)) << "downloads arrive as PNG";
        }
    EXPECT_EQ(loads, 7);
}

TEST_F(FileLoaderTest, EqualCallbacksRegisterOnceAndEveryCallbackHearsOnce) {
    HVFileLoader loader(42);
    auto delegate = std::make_shared<FileDelegate>();
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(1); // equal value, another object
    const std::string url = fileURL("photo0.jpg");
    loader.loadFileAtURL(url, delegate, first, false);
    loader.loadFileAtURL(url, delegate, first, false);
    loader.loadFileAtURL(url, delegate, second, false);
    loader.loadFileAtURL(url); // no delegate: nothing added
    EXPECT_EQ(loader.pendingFilesCount(), 1u);
    loader.start();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return loader.pendingFilesCount() == 0; }, 20));
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_EQ(delegate->calls.size(), 2u);
    EXPECT_EQ(delegate->calls[0].context, first);
    EXPECT_EQ(delegate->calls[1].context, second);
    EXPECT_EQ(server->requests("photo0.jpg").size(), 1u);
    EXPECT_TRUE(net::ImageLoader::shared().isCached(url));

    // A second loader finds the image in the cache: no new request.
    server->clearRequests();
    HVFileLoader again(42);
    auto other = std::make_shared<FileDelegate>();
    again.loadFileAtURL(url, other);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return other->calls.size() == 1; }, 20));
    EXPECT_EQ(other->calls[0].what, "load");
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(FileLoaderTest, ShippedCopiesCompleteAtOnceWithoutARequest) {
    HVFileLoader loader(42);
    auto delegate = std::make_shared<FileDelegate>();
    // Folders of the address play no part: the file name finds the shipped copy.
    const std::string logo = "http://127.0.0.1:1/any/folder/logo.png?v=3";
    const std::string notes = "http://127.0.0.1:1/docs/notes.txt";
    loader.loadFileAtURL(logo, delegate);
    loader.loadFileAtURL(notes, delegate);
    // Nothing is left pending: a caller waiting for the prefetch can go on at once.
    EXPECT_EQ(loader.pendingFilesCount(), 0u);
    ASSERT_EQ(delegate->calls.size(), 2u);
    EXPECT_EQ(delegate->calls[0].file, logoPNG);
    EXPECT_EQ(delegate->calls[1].file, "plain words");
    EXPECT_TRUE(net::ImageCache::shared().hasImageInMemory(logo));
    EXPECT_FALSE(net::ImageCache::shared().hasImage(notes));
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(server->requests().empty());

    // Without an event, or for a name that reaches outside the bundle, there is no shipped copy.
    HVFileLoader global(std::nullopt);
    EXPECT_FALSE(global.cacheFileFromResourcesWithURL(logo));
    for (const char* url : {"http://h/a/..", "http://h/a/%2E%2E%2Flogo.png", "http://h/", ""})
        EXPECT_FALSE(loader.cacheFileFromResourcesWithURL(url)) << url;
}

TEST_F(FileLoaderTest, FailuresAndCancellations) {
    HVFileLoader loader(42);
    auto delegate = std::make_shared<FileDelegate>();
    loader.loadFileAtURL(fileURL("missing.png"), delegate);
    loader.loadFileAtURL(fileURL("words.txt"), delegate);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return delegate->calls.size() == 2; }, 20));
    for (const auto& call : delegate->calls)
        EXPECT_EQ(call.what, "fail") << call.url;
    EXPECT_FALSE(net::ImageLoader::shared().isCached(fileURL("words.txt")));

    // Cancelling a running download by address changes nothing; cancelling its delegate silences it.
    delegate->calls.clear();
    server->addFault({Fault::Kind::Stall, "/files/", 0, "", 0, -1});
    auto quiet = std::make_shared<FileDelegate>();
    loader.loadFileAtURL(fileURL("photo1.jpg"), delegate);
    loader.loadFileAtURL(fileURL("photo2.jpg"), quiet);
    loader.loadFileAtURL(fileURL("photo3.jpg"), quiet, nullptr, false);
    loader.cancelLoadingOfFileAtURL(fileURL("photo1.jpg"));
    EXPECT_EQ(loader.pendingFilesCount(), 3u);
    loader.cancelLoadingOfFileforDelegate(quiet.get());
    EXPECT_EQ(loader.pendingFilesCount(), 1u);
    server->clearFaults();
    ASSERT_TRUE(settled());
    EXPECT_EQ(loader.pendingFilesCount(), 0u);
    EXPECT_EQ(delegate->calls.size(), 1u);
    EXPECT_TRUE(quiet->calls.empty());
    EXPECT_TRUE(server->requests("photo3.jpg").empty());
}

TEST_F(FileLoaderTest, ProgressFollowsTheAnnouncedLength) {
    HVFileLoader loader(42);
    auto delegate = std::make_shared<FileDelegate>();
    loader.loadFileAtURL(fileURL("big.png"), delegate);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return delegate->calls.size() == 1; }, 20));
    ASSERT_FALSE(delegate->ratios.empty());
    EXPECT_TRUE(std::is_sorted(delegate->ratios.begin(), delegate->ratios.end()));
    EXPECT_DOUBLE_EQ(delegate->ratios.back(), 1.0);

    // The cache entry goes away with deleteCacheForFileAtURL.
    EXPECT_TRUE(net::ImageLoader::shared().isCached(fileURL("big.png")));
    HVFileLoader::deleteCacheForFileAtURL(fileURL("big.png"));
    EXPECT_FALSE(net::ImageLoader::shared().isCached(fileURL("big.png")));
}

TEST_F(FileLoaderTest, ViewsShowShippedCopiesWithoutANetworkAndCachedImagesFirst) {
    runningEventId = 42;
    setImageLoader(hv_loadEventImage);
    const std::string shipped = "http://127.0.0.1:1/nowhere/logo.png";
    auto view = std::make_shared<ui::ImageView>();
    auto placeholder = gfx::Image::filled(1, 1, gfx::Color::black());
    std::vector<std::string> completed;
    auto record = [&](const std::string& label) {
        return [&completed, label](gfx::ImagePtr image) { completed.push_back(image ? label : "fail"); };
    };
    hv_setImageWithURL(view, shipped, placeholder, record("shipped"));
    EXPECT_EQ(view->image(), placeholder);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !completed.empty(); }, 20));
    EXPECT_EQ(completed, std::vector<std::string>{"shipped"});
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->pixelWidth(), 8);

    // An address already in the cache is shown from there; the shipped copy of that name is not read.
    const std::string cached = "http://127.0.0.1:1/elsewhere/logo.png";
    net::ImageCache::shared().storeImage(gfx::Image::filled(3, 3, gfx::Color::white()), cached, std::nullopt,
                                         false);
    auto other = std::make_shared<ui::ImageView>();
    completed.clear();
    hv_setImageWithURL(other, cached, nullptr, record("cached"));
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !completed.empty(); }, 20));
    ASSERT_TRUE(other->image());
    EXPECT_EQ(other->image()->pixelWidth(), 3);

    // A second call on a view replaces the first, which reports nothing.
    server->addFault({Fault::Kind::Stall, "/files/", 0, "", 0, -1});
    completed.clear();
    hv_setImageWithURL(view, fileURL("photo1.jpg"), nullptr, record("photo"));
    hv_setImageWithURL(view, shipped, nullptr, record("shipped"));
    server->clearFaults();
    ASSERT_TRUE(settled());
    EXPECT_EQ(completed, std::vector<std::string>{"shipped"});
    EXPECT_EQ(view->image()->pixelWidth(), 8);
    setImageLoader({});
}

TEST_F(FileLoaderTest, AScreenSizedShippedPictureIsKeptWhileShownAndReadAgainAfter) {
    runningEventId = 42;
    setImageLoader(hv_loadEventImage);
    // A picture the size of a screen (a gradient, partly see-through), beside the small logo.
    gfx::BitmapContext drawing({600, 500});
    drawing.drawLinearGradient(
        gfx::Gradient({{0.0, gfx::Color::rgb(1, 0, 0)}, {1.0, gfx::Color::rgb(0, 0, 1, 0.5)}}), {0, 0},
        {600, 500});
    const std::string splashPNG = bytesOf(drawing.makeImage()->pngData());
    writeFile(root / "App/Event42/splash.png", splashPNG);
    const auto decoded =
        gfx::Image::decode(reinterpret_cast<const std::uint8_t*>(splashPNG.data()), splashPNG.size());
    const std::string splash = "http://127.0.0.1:1/nowhere/splash.png";

    std::vector<std::string> completed;
    auto show = [&](const std::string& url) {
        auto view = std::make_shared<ui::ImageView>();
        completed.clear();
        hv_setImageWithURL(view, url, nullptr, [&completed](gfx::ImagePtr image) {
            completed.push_back(image ? "shown" : "fail");
        });
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return !completed.empty(); }, 20));
        return view;
    };
    auto first = show(splash);
    ASSERT_TRUE(first->image());
    EXPECT_EQ(first->image()->pngData(), decoded->pngData());
    // It stays out of the image cache, shared by whatever shows it meanwhile.
    EXPECT_FALSE(net::ImageLoader::shared().isCached(splash));
    auto second = show(splash);
    EXPECT_EQ(second->image(), first->image());

    // Once nothing shows it, its memory is free; a later view has it read again, the same pixels.
    std::weak_ptr<gfx::Image> held = first->image();
    first.reset();
    second.reset();
    EXPECT_TRUE(held.expired());
    auto third = show(splash);
    ASSERT_TRUE(third->image());
    EXPECT_EQ(third->image()->pngData(), decoded->pngData());

    // A small picture goes into the cache as before; a shipped file that is no picture fails as before
    // (there is no network at that address either).
    auto logo = show("http://127.0.0.1:1/nowhere/logo.png");
    EXPECT_TRUE(logo->image());
    EXPECT_TRUE(net::ImageLoader::shared().isCached("http://127.0.0.1:1/nowhere/logo.png"));
    show("http://127.0.0.1:1/nowhere/notes.txt");
    EXPECT_EQ(completed, std::vector<std::string>{"fail"});
    setImageLoader({});
}

// The splash's and the sponsor's view reads the event's shipped picture only when first drawn, and draws what
// an image view given the decoded file draws; a shipped copy that does not decode is asked of the network,
// and a picture already in the cache is shown from there, as hv_setImageWithURL does.
TEST_F(FileLoaderTest, AnEventPictureViewReadsTheShippedPictureWhenFirstDrawn) {
    runningEventId = 42;
    setImageLoader(hv_loadEventImage);
    auto picture = [](const gfx::Color& from, const gfx::Color& to) {
        gfx::BitmapContext drawing({600, 500});
        drawing.drawLinearGradient(gfx::Gradient({{0.0, from}, {1.0, to}}), {0, 0}, {600, 500});
        return bytesOf(drawing.makeImage()->pngData());
    };
    auto decoded = [](const std::string& bytes) {
        return gfx::Image::decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    const ui::Rect frame(0, 0, 320, 480);
    auto pictureView = [&] {
        auto view = std::make_shared<HVEventPictureView>(frame);
        view->setContentMode(ui::ContentMode::ScaleAspectFill);
        view->setClipsToBounds(true);
        return view;
    };
    auto samePixels = [&](const ui::View& view, const gfx::ImagePtr& image) {
        auto wanted = std::make_shared<ui::ImageView>(frame);
        wanted->setContentMode(ui::ContentMode::ScaleAspectFill);
        wanted->setClipsToBounds(true);
        wanted->setImage(image);
        auto drawn = ui::snapshotImage(view), expected = ui::snapshotImage(*wanted);
        return drawn && expected && drawn->pngData() == expected->pngData();
    };

    // The file as it is at the first drawing is shown, not as it was when set; the cached drawing keeps it.
    const std::string splash = "http://127.0.0.1:1/nowhere/splash.png";
    writeFile(root / "App/Event42/splash.png",
              picture(gfx::Color::rgb(1, 0, 0), gfx::Color::rgb(0, 0, 1, 0.5)));
    auto view = pictureView();
    view->setImageURL(splash);
    const std::string drawnFile = picture(gfx::Color::rgb(0, 1, 0), gfx::Color::rgb(1, 1, 0, 0.25));
    writeFile(root / "App/Event42/splash.png", drawnFile);
    EXPECT_TRUE(samePixels(*view, decoded(drawnFile)));
    EXPECT_FALSE(net::ImageLoader::shared().isCached(splash));
    writeFile(root / "App/Event42/splash.png", picture(gfx::Color::white(), gfx::Color::black()));
    EXPECT_TRUE(samePixels(*view, decoded(drawnFile)));

    // A small picture goes into the image cache when drawn, as before.
    const std::string logo = "http://127.0.0.1:1/nowhere/logo.png";
    auto small = pictureView();
    small->setImageURL(logo);
    EXPECT_FALSE(net::ImageLoader::shared().isCached(logo));
    EXPECT_TRUE(samePixels(*small, decoded(logoPNG)));
    EXPECT_TRUE(net::ImageLoader::shared().isCached(logo));

    // A shipped copy that is no picture: the address is loaded from the network once drawn.
    writeFile(root / "App/Event42/photo5.jpg", "not a picture");
    auto broken = pictureView();
    broken->setImageURL(fileURL("photo5.jpg"));
    EXPECT_TRUE(samePixels(*broken, nullptr));
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return broken->image() != nullptr; }, 20));
    EXPECT_EQ(broken->image()->pixelWidth(), 6);
    EXPECT_EQ(server->requests("photo5.jpg").size(), 1u);

    // A cached address is handed over on the next turn, without a drawing; a later address replaces it (the
    // splash, read anew once no view shows it).
    view.reset();
    auto cached = pictureView();
    cached->setImageURL(logo);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return cached->image() != nullptr; }, 20));
    EXPECT_EQ(cached->image()->pixelWidth(), 8);
    cached->setImageURL(splash);
    EXPECT_FALSE(cached->image());
    const std::string lastFile = picture(gfx::Color::white(), gfx::Color::black());
    EXPECT_TRUE(samePixels(*cached, decoded(lastFile)));
    setImageLoader({});
}
