/*
 * Drives the modal picture pager through opening, swiping, zooming, rotating and loading. Image
 * requests land in a queue instead of the network: open() presents the pager, its pages ask for
 * their pictures, and the test answers by address, with an image or null, to choose when and how a
 * load ends. Pages are judged by the index they show, because the pager moves a small set of page
 * views between its visible and recycled lists. The image loader is set through a global function,
 * so the fixture installs its own before each test and removes it afterwards. The last test swaps
 * in the real loader against a local server.
 */
#include "ScreenTestSupport.h"

#include "Base/Model/HVMedium.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVMediaImageScrollView.h"
#include "Base/UI/HVMediaPicturesViewController.h"
#include "Base/UI/HVNavigationController.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Net/ImageCache.h"
#include "Platform/Net/ImageLoader.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "tools/eventserver/EventServer.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>

namespace {

class Host : public HVViewController {};

// A loader that keeps every request until the test answers it.
struct HeldLoads {
    struct Load {
        std::string url;
        std::function<void(gfx::ImagePtr)> done;
    };
    std::vector<Load> loads;

    // Lists only the requests still waiting, in the order they were made; an answered one is gone
    // from it.
    std::vector<std::string> urls() const {
        std::vector<std::string> out;
        for (const auto& load : loads)
            out.push_back(load.url);
        return out;
    }
    // Answers the first waiting request for the address.
    bool answer(const std::string& url, gfx::ImagePtr image) {
        // Two requests for the same address are answered oldest first, one for each call.
        auto found = std::find_if(loads.begin(), loads.end(), [&](const Load& l) { return l.url == url; });
        if (found == loads.end())
            return false;
        // The callback is copied out and its entry erased before it runs, because a page that gets
        // its thumbnail asks for the full picture at once. That pushes onto loads, which could
        // move the vector's storage and leave both the iterator and the running function dangling.
        auto done = found->done;
        loads.erase(found);
        done(std::move(image));
        return true;
    }
};

class HVMediaPicturesTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The items of the pager live apart from the event's store, as the callers outside the media module
        // make them.
        scratch = store::Context::create(store::Coordinator::create(eventModel()));
        setImageLoader([this](const std::string& url, std::function<void(gfx::ImagePtr)> done) {
            held.loads.push_back({url, std::move(done)});
        });
    }
    void TearDown() override {
        // The installed loader captures this fixture, so it has to go before the fixture does; a
        // later request would otherwise write into a destroyed object.
        setImageLoader({});
        ScreenTest::TearDown();
    }

    // No name and an empty name are different items: without a value the attribute is never set,
    // and the caption rules depend on that. An empty thumb likewise leaves the thumbnail unset.
    std::shared_ptr<HVMedium> item(std::optional<std::string> name, std::string thumb, std::string path) {
        auto medium = HVMedium::insertInManagedObjectContext(*scratch);
        if (name)
            medium->setName(*name);
        if (!thumb.empty())
            medium->setThumb(thumb);
        medium->setPath(path);
        medium->setType("picture");
        return medium;
    }

    // Names count from 1 and addresses from 0: the first item is "Photo 1" with p0_140.jpg and
    // p0.jpg. The pager asks for the thumbnail with _280 in place of _140, so that is the address
    // to answer.
    std::vector<std::shared_ptr<HVMedium>> named(int count) {
        std::vector<std::shared_ptr<HVMedium>> items;
        for (int i = 0; i < count; ++i)
            items.push_back(item("Photo " + std::to_string(i + 1),
                                 "http://pics.test/p" + std::to_string(i) + "_140.jpg",
                                 "http://pics.test/p" + std::to_string(i) + ".jpg"));
        return items;
    }

    // The items, the index and the type are set before the pager is presented, so they are in
    // place when its pages are first laid out. The wait lets the cross dissolve end. Each call
    // makes a new host.
    std::shared_ptr<HVMediaPicturesViewController>
    open(std::vector<std::shared_ptr<HVMedium>> items, std::size_t index,
         HVMediaPicturesViewControllerType type = HVMediaPicturesViewControllerType::Distant) {
        host = std::make_shared<Host>();
        show(HVNavigationControllerIPhone::make(host));
        auto pager = std::make_shared<HVMediaPicturesViewController>();
        pager->setMedia(std::move(items));
        pager->setMediumIndex(index);
        pager->setType(type);
        pager->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
        host->presentModal(pager);
        driver.wait(1);
        return pager;
    }

    static std::set<std::size_t> pageIndexes(const HVMediaPicturesViewController& pager) {
        std::set<std::size_t> out;
        for (const auto& page : pager.visiblePages())
            out.insert(page->index());
        return out;
    }

    // Searches the visible pages only, so null also means that the page has gone to the pool.
    static std::shared_ptr<HVMediaImageScrollView> page(const HVMediaPicturesViewController& pager,
                                                        std::size_t index) {
        for (const auto& p : pager.visiblePages())
            if (p->index() == index)
                return p;
        return nullptr;
    }

    // Moves the pager to the offset as a finger does, each step telling the pager.
    static void scrollTo(HVMediaPicturesViewController& pager, double pages) {
        // The number of pages may be a fraction, for a finger halfway through a swipe: 4.3 pages
        // of width 320 give an offset of 1376.
        auto scroll = pager.pagingScrollView();
        scroll->setContentOffset({scroll->bounds().width() * pages, 0});
    }

    std::shared_ptr<store::Context> scratch;
    HeldLoads held;
    std::shared_ptr<Host> host;
};

} // namespace

TEST_F(HVMediaPicturesTest, OpeningAtTheFifthOfTenShowsItsCaptionAndOnlyItsNeighbours) {
    auto pager = open(named(10), 4);
    EXPECT_EQ(pager->titleLabel()->text(), "Photo 5, 5 / 10");
    EXPECT_EQ(pageIndexes(*pager), (std::set<std::size_t>{3, 4, 5}));
    // Each page asks for its larger thumbnail first.
    EXPECT_EQ(held.urls(),
              (std::vector<std::string>{"http://pics.test/p3_280.jpg", "http://pics.test/p4_280.jpg",
                                        "http://pics.test/p5_280.jpg"}));
    EXPECT_TRUE(driver.find("Photo 5, 5 / 10"));
    // Passes when doNotShowAds() is true.
    EXPECT_FALSE(pager->doNotShowAds() == false);
}

TEST_F(HVMediaPicturesTest, SwipingAddsTheNextPageAtOnceAndRecyclesTheFarOneAtRest) {
    auto pager = open(named(10), 4);
    // At 4.3, pages 4 and 5 are both partly on screen, so their neighbours 3 and 6 are kept as
    // well. Page 3 is let go only when the pager reaches 5 and page 4 becomes the outer neighbour.
    scrollTo(*pager, 4.3);
    EXPECT_EQ(pageIndexes(*pager), (std::set<std::size_t>{3, 4, 5, 6}));
    EXPECT_TRUE(pager->recycledPages().empty());
    scrollTo(*pager, 5);
    EXPECT_EQ(pageIndexes(*pager), (std::set<std::size_t>{4, 5, 6}));
    ASSERT_EQ(pager->recycledPages().size(), 1u);
    EXPECT_EQ(pager->recycledPages().front()->index(), 3u);
    EXPECT_EQ(pager->titleLabel()->text(), "Photo 6, 6 / 10");
    // The pool serves the next page that comes: the same four page views go on.
    auto all = [&] {
        std::set<HVMediaImageScrollView*> views;
        for (const auto& p : pager->visiblePages())
            views.insert(p.get());
        for (const auto& p : pager->recycledPages())
            views.insert(p.get());
        return views;
    };
    auto before = all();
    // Page 4 leaves and page 7 comes. An unchanged set of views shows that page 7 took a recycled
    // view and no fifth one was made.
    scrollTo(*pager, 6);
    EXPECT_EQ(pageIndexes(*pager), (std::set<std::size_t>{5, 6, 7}));
    EXPECT_EQ(all(), before);
}

TEST_F(HVMediaPicturesTest, SwipingThroughTheWholeListNeverHoldsMoreThanFourPages) {
    auto pager = open(named(30), 0);
    std::size_t most = 0;
    // Quarter steps stop both at rest and between pages. 0.25 is exact in binary, so the loop does
    // reach 29, the last page, after 117 positions.
    for (double at = 0; at <= 29; at += 0.25) {
        scrollTo(*pager, at);
        most = std::max(most, pager->visiblePages().size() + pager->recycledPages().size());
        // Near the end the right neighbour would be page 30, which does not exist.
        for (const auto& p : pager->visiblePages())
            EXPECT_LT(p->index(), 30u);
    }
    EXPECT_LE(most, 4u);
    EXPECT_EQ(pageIndexes(*pager), (std::set<std::size_t>{28, 29}));
}

TEST_F(HVMediaPicturesTest, CaptionRules) {
    struct Case {
        std::vector<std::optional<std::string>> names;
        std::size_t index;
        // The name and the position are joined by ", ", and the position appears only with more
        // than one item. An empty name still counts as a name, hence ", 2 / 3", while a missing
        // one drops the comma too.
        std::string caption;
    } cases[] = {
        {{"Only one"}, 0, "Only one"},
        {{std::nullopt}, 0, ""},
        {{"A", "", "C"}, 1, ", 2 / 3"},
        {{"A", std::nullopt, "C"}, 1, "2 / 3"},
        {{}, 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<HVMedium>> items;
        for (const auto& name : c.names)
            items.push_back(item(name, "http://pics.test/t.jpg", "http://pics.test/p.jpg"));
        auto pager = open(items, c.index);
        EXPECT_EQ(pager->titleLabel()->text(), c.caption) << c.names.size() << " items";
        if (c.names.empty()) {
            EXPECT_TRUE(pager->visiblePages().empty());
        }
        // Takes the pager down before the next round's open() replaces the host.
        host->dismissModal();
        driver.wait(1);
    }
}

TEST_F(HVMediaPicturesTest, TheThumbnailShowsFittedThenTheFullPictureReplacesIt) {
    auto pager = open(named(3), 1);
    auto shown = page(*pager, 1);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->imageView()->image());
    ASSERT_TRUE(
        held.answer("http://pics.test/p1_280.jpg", gfx::Image::filled(280, 200, gfx::Color::grey(0.5))));
    EXPECT_EQ(shown->imageView()->image()->size(), (gfx::Size{280, 200}));
    // The smaller ratio lets the whole picture fit. On a page of 320 by 480 the ratios would be
    // 1.14 and 2.4, so 1.14 is used and the small thumbnail is enlarged.
    double fit = std::min(shown->bounds().width() / 280, shown->bounds().height() / 200);
    EXPECT_DOUBLE_EQ(shown->minimumZoomScale(), fit);
    EXPECT_DOUBLE_EQ(shown->zoomScale(), fit);
    // Then the full picture is asked, and replaces the thumbnail when it comes.
    ASSERT_TRUE(held.answer("http://pics.test/p1.jpg", gfx::Image::filled(1000, 800, gfx::Color::grey(0.2))));
    EXPECT_EQ(shown->imageView()->image()->size(), (gfx::Size{1000, 800}));
    // The larger picture needs a new scale: on the same 320 by 480 page 0.32 and 0.6 give 0.32.
    // Keeping the thumbnail's scale would show only a part of it.
    double fitted = std::min(shown->bounds().width() / 1000, shown->bounds().height() / 800);
    EXPECT_DOUBLE_EQ(shown->minimumZoomScale(), fitted);
    // Two device pixels a picture pixel at the phone's scale 2.
    EXPECT_DOUBLE_EQ(shown->maximumZoomScale(), 1.0);
    EXPECT_DOUBLE_EQ(shown->zoomScale(), fitted);
}

TEST_F(HVMediaPicturesTest, AFailedThumbnailAsksNothingMoreAndAFailedPictureKeepsTheThumbnail) {
    auto pager = open(named(2), 0);
    // A null image is how the loader reports a failure.
    ASSERT_TRUE(held.answer("http://pics.test/p0_280.jpg", nullptr));
    ASSERT_TRUE(held.answer("http://pics.test/p1_280.jpg", gfx::Image::filled(28, 20, gfx::Color::white())));
    // Both thumbnail requests are answered and gone. Only page 1, whose thumbnail came, has gone
    // on to its full picture.
    EXPECT_EQ(held.urls(), std::vector<std::string>{"http://pics.test/p1.jpg"});
    EXPECT_FALSE(page(*pager, 0)->imageView()->image());
    ASSERT_TRUE(held.answer("http://pics.test/p1.jpg", nullptr));
    EXPECT_EQ(page(*pager, 1)->imageView()->image()->size(), (gfx::Size{28, 20}));
}

TEST_F(HVMediaPicturesTest, AnItemWithoutThumbnailLoadsItsPictureAndOneWithoutTheSuffixKeepsItsAddress) {
    // The second item is loaded as the neighbour of the first, so one opening covers both cases.
    // Its thumbnail address has no _140 to replace and is asked for as it stands.
    open({item("A", "", "http://pics.test/a.jpg"),
          item("B", "http://pics.test/b_small.jpg", "http://pics.test/b.jpg")},
         0);
    EXPECT_EQ(held.urls(),
              (std::vector<std::string>{"http://pics.test/a.jpg", "http://pics.test/b_small.jpg"}));
}

TEST_F(HVMediaPicturesTest, ALateCompletionForAReusedPageIsDropped) {
    auto pager = open(named(10), 0);
    // Holds on to the view itself, since page() can no longer find it by index 0 once it is
    // reused.
    auto first = page(*pager, 0);
    // The page of the first item goes to the pool and comes back for another item before its thumbnail
    // arrives.
    scrollTo(*pager, 2);
    ASSERT_FALSE(page(*pager, 0));
    // Pages 2 and 3 both come into view with this jump, and either may have taken the recycled
    // view, so the index is read from the view.
    std::size_t reusedFor = first->index();
    ASSERT_NE(reusedFor, 0u);
    // The old request is still waiting, so this runs the callback made for item 0 while the view
    // already belongs to another item.
    EXPECT_TRUE(
        held.answer("http://pics.test/p0_280.jpg", gfx::Image::filled(50, 50, gfx::Color::rgb(1, 0, 0))));
    EXPECT_FALSE(first->imageView()->image()) << "the first item's picture on another item's page";
    auto urls = held.urls();
    // The dropped completion must not carry on to the second step either, which would ask for item
    // 0's full picture.
    EXPECT_TRUE(std::find(urls.begin(), urls.end(), "http://pics.test/p0.jpg") == urls.end());
    // The view still accepts the thumbnail of the item it shows now, so only the outdated answer
    // was turned away.
    ASSERT_TRUE(held.answer("http://pics.test/p" + std::to_string(reusedFor) + "_280.jpg",
                            gfx::Image::filled(60, 40, gfx::Color::white())));
    EXPECT_EQ(first->imageView()->image()->size(), (gfx::Size{60, 40}));
}

TEST_F(HVMediaPicturesTest, DoubleTapZoomsAroundThePointAndBackSingleTapTogglesBarAndCaption) {
    auto pager = open(named(3), 0);
    ASSERT_TRUE(
        held.answer("http://pics.test/p0_280.jpg", gfx::Image::filled(1000, 800, gfx::Color::grey(0.4))));
    auto shown = page(*pager, 0);
    double fit = shown->minimumZoomScale();
    // A point a quarter into the picture, both ways.
    gfx::Point inPicture{250, 200};
    // The tap is given in the page's coordinates, so the point is converted while the picture is
    // still at its fitted scale.
    gfx::Point onPage = shown->imageView()->convertPointTo(inPicture, shown.get());
    shown->doubleTapped(onPage);
    EXPECT_DOUBLE_EQ(shown->zoomScale(), shown->maximumZoomScale());
    // The tapped point should end in the middle of the page. At a maximum zoom of 1 on a page 320
    // wide, x is 250 - 160 = 90. A negative result would scroll past the picture's edge, so it is
    // held at 0.
    gfx::Point expected{250 * shown->maximumZoomScale() - shown->bounds().width() / 2,
                        200 * shown->maximumZoomScale() - shown->bounds().height() / 2};
    EXPECT_NEAR(shown->contentOffset().x, std::max(0.0, expected.x), 0.5);
    EXPECT_NEAR(shown->contentOffset().y, std::max(0.0, expected.y), 0.5);
    shown->doubleTapped(onPage);
    EXPECT_DOUBLE_EQ(shown->zoomScale(), fit);

    // Through the screen: a double tap zooms and does not toggle; a single tap toggles both.
    gfx::Point centre = driver.screenCenter(*shown);
    // The picture is back at its fitted scale here, so this double tap zooms in again. The bar
    // must still be showing afterwards, since neither of its two taps may count as a single one.
    driver.doubleTap(centre);
    EXPECT_DOUBLE_EQ(shown->zoomScale(), shown->maximumZoomScale());
    auto* navigation = pager->navigationController();
    ASSERT_TRUE(navigation);
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    driver.tap(centre);
    // The wait keeps this tap and the next apart, so that they count as two single taps and not as
    // a double tap.
    driver.wait(1);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_TRUE(pager->titleLabel()->isHidden());
    driver.tap(centre);
    driver.wait(1);
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_FALSE(pager->titleLabel()->isHidden());
}

TEST_F(HVMediaPicturesTest, RotatingKeepsThePageAndRefitsItsPicture) {
    auto pager = open(named(10), 6);
    ASSERT_TRUE(
        held.answer("http://pics.test/p6_280.jpg", gfx::Image::filled(400, 300, gfx::Color::grey(0.4))));
    driver.rotate(ui::Orientation::LandscapeLeft);
    driver.wait(1);
    auto scroll = pager->pagingScrollView();
    // The offset has to change with the page width. Page 6 starts at 1920 when pages are 320 wide;
    // left at 1920 with pages 480 wide, the pager would show page 4.
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, scroll->bounds().width() * 6);
    EXPECT_EQ(pager->titleLabel()->text(), "Photo 7, 7 / 10");
    auto shown = page(*pager, 6);
    ASSERT_TRUE(shown);
    EXPECT_DOUBLE_EQ(shown->minimumZoomScale(),
                     std::min(shown->bounds().width() / 400, shown->bounds().height() / 300));
    // Makes sure the page really turned, as the checks above would also hold if nothing had
    // rotated.
    EXPECT_GT(shown->bounds().width(), shown->bounds().height());
    driver.rotate(ui::Orientation::Portrait);
}

TEST_F(HVMediaPicturesTest, LocalFilesShowWithoutLoadingAndAnUnreadableOneStaysEmpty) {
    std::string picture = (folder / "note.png").string();
    auto png = gfx::Image::filled(64, 48, gfx::Color::rgb(0, 0.5, 0))->pngData();
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the pager reads it.
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    auto pager = open({item("Note", "", picture), item("Gone", "", (folder / "missing.png").string())}, 0,
                      HVMediaPicturesViewControllerType::Local);
    // The local type reads the path as a file and never calls the image loader, not even for the
    // missing file.
    EXPECT_TRUE(held.loads.empty());
    EXPECT_EQ(page(*pager, 0)->imageView()->image()->size(), (gfx::Size{64, 48}));
    EXPECT_FALSE(page(*pager, 1)->imageView()->image());
    EXPECT_EQ(HVMediaPicturesViewControllerTypeName(pager->type()), "HVMediaPicturesViewControllerTypeLocal");
}

TEST_F(HVMediaPicturesTest, TheStandInServesTheLargerThumbnailThenThePicture) {
    auto root = folder / "served";
    std::filesystem::create_directories(root);
    // Writes a PNG of the given size; the sizes differ so that the test can tell from a page which
    // file it shows.
    auto write = [&](const std::string& name, int w, int h) {
        auto bytes = gfx::Image::filled(w, h, gfx::Color::grey(0.3))->pngData();
        std::ofstream(root / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    // Only the _280 thumbnail exists in the folder, while the item names hall_140.png. It can be
    // served only if the pager changes the address.
    write("hall_280.png", 280, 210);
    write("hall.png", 800, 600);
    eventserver::EventServer server(eventserver::Options{});
    ASSERT_TRUE(server.start());
    eventserver::EventContent content;
    content.eventJSON = "{}";
    content.filesFolder = root;
    server.publish(42, content);
    // An empty cache folder and a cleared memory cache make each picture come from the server,
    // where its request is counted.
    fnd::setCachesDirectory((folder / "Caches").string());
    net::ImageCache::shared().clearMemory();
    // Replaces the held loader with the real one. The error is dropped because a page learns of a
    // failure from the null image.
    setImageLoader([](const std::string& url, std::function<void(gfx::ImagePtr)> done) {
        net::ImageLoader::shared().loadImage(
            url, {},
            [done](std::shared_ptr<gfx::Image> image, const std::optional<net::Error>&) { done(image); });
    });
    std::string files = server.baseURL() + "/files/42/";
    auto pager = open({item("Hall", files + "hall_140.png", files + "hall.png"),
                       item("Gone", files + "gone_140.png", files + "gone.png")},
                      0);
    auto shown = page(*pager, 0);
    // A width of 800 means that the full picture has replaced the thumbnail. The other conditions
    // wait for the missing thumbnail's request and for running downloads, so that the list of
    // requests is complete when it is read. It gives up after 10 seconds.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] {
            return shown->imageView()->image() && shown->imageView()->image()->size().width == 800 &&
                   server.requests().size() >= 3 && net::ImageLoader::shared().runningDownloads() == 0;
        },
        10));
    std::vector<std::string> asked;
    for (const auto& request : server.requests())
        asked.push_back(request.path);
    // Downloads of different pages may reach the server in either order, so the paths are compared
    // sorted.
    std::sort(asked.begin(), asked.end());
    // The missing thumbnail asks nothing more.
    EXPECT_EQ(asked, (std::vector<std::string>{"/files/42/gone_280.png", "/files/42/hall.png",
                                               "/files/42/hall_280.png"}));
    // The image cache is shared, so the pictures served here are removed before another test can
    // meet them.
    net::ImageCache::shared().clearMemory();
    fnd::setCachesDirectory("");
}
