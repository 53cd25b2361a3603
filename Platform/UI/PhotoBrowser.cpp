#include "Platform/UI/PhotoBrowser.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/ImageOps.h"
#include "Platform/Net/HTTP.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableScreen.h"

#include <cmath>

namespace ui {

namespace {

constexpr std::size_t MaximumImageSize = 32 * 1024 * 1024;

// The picture view of a page zooms.
class ZoomDelegate : public ScrollViewDelegate {
public:
    explicit ZoomDelegate(std::weak_ptr<View> view) : view_(std::move(view)) {}
    ViewPtr viewForZoomingInScrollView(ScrollView&) override { return view_.lock(); }

private:
    std::weak_ptr<View> view_;
};

class PagerDelegate : public ScrollViewDelegate {
public:
    explicit PagerDelegate(std::function<void()> changed) : changed_(std::move(changed)) {}
    void scrollViewDidEndDecelerating(ScrollView&) override { changed_(); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { changed_(); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        if (!decelerate)
            changed_();
    }

private:
    std::function<void()> changed_;
};

} // namespace

std::shared_ptr<Photo> Photo::withImage(gfx::ImagePtr image) {
    auto photo = std::make_shared<Photo>();
    photo->image_ = std::move(image);
    return photo;
}

std::shared_ptr<Photo> Photo::withURL(std::string url) {
    auto photo = std::make_shared<Photo>();
    photo->url_ = std::move(url);
    return photo;
}

struct PhotoBrowser::Page {
    std::size_t index = 0;
    std::shared_ptr<ScrollView> zoom;
    std::shared_ptr<ImageView> image;
    std::shared_ptr<ScrollViewDelegate> delegate;
};

PhotoBrowser::PhotoBrowser(std::weak_ptr<PhotoBrowserDataSource> dataSource)
    : dataSource_(std::move(dataSource)) {}

PhotoBrowser::~PhotoBrowser() {
    for (auto& transfer : transfers_)
        transfer->cancel();
}

std::size_t PhotoBrowser::photoCount() {
    if (!count_) {
        auto source = dataSource_.lock();
        count_ = source ? source->numberOfPhotosInPhotoBrowser(*this) : 0;
        photos_.assign(*count_, nullptr);
    }
    return *count_;
}

std::shared_ptr<Photo> PhotoBrowser::photo(std::size_t index) {
    if (index >= photoCount())
        return nullptr;
    if (!photos_[index])
        if (auto source = dataSource_.lock())
            photos_[index] = source->photoAtIndex(*this, index);
    if (photos_[index])
        load(photos_[index]);
    return photos_[index];
}

void PhotoBrowser::reloadData() {
    count_.reset();
    if (current_ >= photoCount() && photoCount() > 0)
        current_ = photoCount() - 1;
    pages_.clear();
    if (pager_)
        for (const ViewPtr& sub : std::vector<ViewPtr>(pager_->subviews()))
            if (std::dynamic_pointer_cast<ScrollView>(sub))
                sub->removeFromSuperview();
    if (isViewLoaded()) {
        layoutPages();
        if (gridShown_)
            buildGrid();
    }
}

void PhotoBrowser::load(const std::shared_ptr<Photo>& photo) {
    if (photo->image_ || photo->loaded_ || photo->loading_ || photo->failed_ || photo->url_.empty())
        return;
    const std::string& url = photo->url_;
    if (url.rfind("file:", 0) == 0 || url.rfind("/", 0) == 0) {
        std::string path = url.rfind("file://", 0) == 0 ? url.substr(7)
                           : url.rfind("file:", 0) == 0 ? url.substr(5)
                                                        : url;
        photo->loaded_ = gfx::Image::fromFile(path);
        photo->failed_ = !photo->loaded_;
        return;
    }
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        photo->failed_ = true;
        return;
    }
    photo->loading_ = true;
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    std::weak_ptr<Photo> weakPhoto = photo;
    auto body = std::make_shared<std::string>();
    auto status = std::make_shared<std::int64_t>(0);
    net::TransferCallbacks callbacks;
    callbacks.response = [status](const net::Response& response) { *status = response.statusCode; };
    callbacks.data = [body](std::string_view chunk) {
        if (body->size() + chunk.size() <= MaximumImageSize)
            body->append(chunk);
    };
    callbacks.completion = [weakSelf, weakPhoto, body, status](const std::optional<net::Error>& error) {
        auto photo = weakPhoto.lock();
        if (!photo)
            return;
        photo->loading_ = false;
        if (!error && *status < 400)
            photo->loaded_ =
                gfx::Image::decode(reinterpret_cast<const std::uint8_t*>(body->data()), body->size());
        photo->failed_ = !photo->loaded_;
        if (auto self = std::static_pointer_cast<PhotoBrowser>(weakSelf.lock())) {
            self->updatePages();
            if (self->gridShown_)
                self->buildGrid();
        }
    };
    net::Request request;
    request.url = url;
    request.maximumBodySize = net::kMaximumImageSize;
    transfers_.push_back(net::Transfer::start(std::move(request), std::move(callbacks)));
}

void PhotoBrowser::loadView() {
    auto root = View::make(Screen::main().bounds());
    root->setBackgroundColor(Color::black());
    root->setClipsToBounds(true);
    pager_ = std::make_shared<ScrollView>(root->bounds());
    pager_->setPagingEnabled(true);
    pager_->showsHorizontalScrollIndicator = false;
    pager_->showsVerticalScrollIndicator = false;
    pager_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    std::weak_ptr<ViewController> weak = weak_from_this();
    pagerDelegate_ = std::make_shared<PagerDelegate>([weak] {
        if (auto self = std::static_pointer_cast<PhotoBrowser>(weak.lock()))
            self->pageChanged();
    });
    pager_->setDelegate(pagerDelegate_);
    root->addSubview(pager_);
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget(this, [this](GestureRecognizer& g) {
        if (g.state() == GestureStateRecognized && !alwaysShowControls)
            setControlsHidden(!controlsHidden_, true);
    });
    addGestureRecognizer(*pager_, tap);

    caption_ = std::make_shared<Label>();
    caption_->setTextColor(Color::white());
    caption_->setBackgroundColor(Color::rgb(0, 0, 0, 0.5));
    caption_->setNumberOfLines(3);
    caption_->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    caption_->setTextAlignment(gfx::TextAlignment::Center);
    caption_->setFont(gfx::Font::system(15));
    root->addSubview(caption_);
    setView(root);
}

void PhotoBrowser::viewDidLoad() {
    ViewController::viewDidLoad();
    std::weak_ptr<ViewController> weak = weak_from_this();
    browserItems_.clear();
    if (enableGrid && photoCount() > 1) {
        auto grid = BarButtonItem::make(
            localizedText("PhotoBrowser.Grid", "Grid"), BarButtonItemStyle::Plain, [weak](BarButtonItem&) {
                if (auto self = std::static_pointer_cast<PhotoBrowser>(weak.lock()))
                    self->gridShown_ ? self->hideGrid() : self->showGrid(true);
            });
        grid->setAccessibilityLabel("Grid");
        browserItems_.push_back(grid);
    }
    browserItems_.push_back(BarButtonItem::make(BarButtonSystemItem::FlexibleSpace));
    if (displayActionButton) {
        auto action = BarButtonItem::make(BarButtonSystemItem::Action, [weak](BarButtonItem&) {
            auto self = std::static_pointer_cast<PhotoBrowser>(weak.lock());
            if (!self)
                return;
            if (auto source = self->dataSource_.lock())
                source->actionButtonPressedForPhotoAtIndex(*self, self->current_);
        });
        action->setAccessibilityLabel("Action");
        browserItems_.push_back(action);
    }
    setToolbarItems(browserItems_);
    if (startOnGrid && enableGrid && photoCount() > 1)
        showGrid(false);
}

void PhotoBrowser::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        navigation->setToolbarHidden(false, animated);
        // Presented on its own: a Done button ends the presentation.
        if (navigation->presentingViewController() && navigation->viewControllers().front().get() == this &&
            !navigationItem().rightBarButtonItem()) {
            std::weak_ptr<ViewController> weak = weak_from_this();
            navigationItem().setRightBarButtonItem(
                BarButtonItem::make(BarButtonSystemItem::Done, [weak](BarButtonItem&) {
                    if (auto self = std::static_pointer_cast<PhotoBrowser>(weak.lock()))
                        self->done();
                }));
        }
    }
    updateTitle();
}

void PhotoBrowser::done() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The navigation controller it sits in is what was presented.
    ViewController* presented =
        navigationController() ? static_cast<ViewController*>(navigationController()) : this;
    presented->dismissViewController(true, [weak] {
        auto self = std::static_pointer_cast<PhotoBrowser>(weak.lock());
        if (!self)
            return;
        if (auto source = self->dataSource_.lock())
            source->photoBrowserDidFinishModalPresentation(*self);
    });
}

void PhotoBrowser::viewWillLayoutSubviews() {
    ViewController::viewWillLayoutSubviews();
    layoutPages();
    if (gridShown_)
        buildGrid();
}

void PhotoBrowser::layoutPages() {
    if (!pager_)
        return;
    Rect b = view()->bounds();
    pager_->setFrame(b);
    std::size_t count = photoCount();
    pager_->setContentSize({b.width() * double(count), b.height()});
    pager_->setContentOffset({b.width() * double(current_), 0});
    for (auto& page : pages_)
        page->zoom->setFrame({b.width() * double(page->index), 0, b.width(), b.height()});
    updatePages();
}

// Keeps pages for the photo shown and its neighbours only.
void PhotoBrowser::updatePages() {
    if (!pager_)
        return;
    Rect b = view()->bounds();
    std::size_t count = photoCount();
    auto wanted = [&](std::size_t index) {
        return index + 1 >= current_ && index <= current_ + 1 && index < count;
    };
    std::erase_if(pages_, [&](const std::unique_ptr<Page>& page) {
        if (wanted(page->index))
            return false;
        page->zoom->removeFromSuperview();
        return true;
    });
    for (std::size_t i = current_ > 0 ? current_ - 1 : 0; i <= current_ + 1 && i < count; ++i) {
        auto found =
            std::find_if(pages_.begin(), pages_.end(), [&](const auto& page) { return page->index == i; });
        Page* page = found == pages_.end() ? nullptr : found->get();
        if (!page) {
            auto made = std::make_unique<Page>();
            made->index = i;
            made->zoom = std::make_shared<ScrollView>(Rect{b.width() * double(i), 0, b.width(), b.height()});
            made->zoom->setMaximumZoomScale(3);
            made->zoom->showsHorizontalScrollIndicator = false;
            made->zoom->showsVerticalScrollIndicator = false;
            made->image = std::make_shared<ImageView>(Rect{0, 0, b.width(), b.height()});
            made->image->setContentMode(ContentMode::ScaleAspectFit);
            made->image->setAccessibilityLabel("Photo " + std::to_string(i + 1));
            made->zoom->addSubview(made->image);
            made->delegate = std::make_shared<ZoomDelegate>(made->image);
            made->zoom->setDelegate(made->delegate);
            pager_->addSubview(made->zoom);
            page = made.get();
            pages_.push_back(std::move(made));
        }
        auto p = photo(i);
        page->image->setImage(p ? p->displayedImage() : nullptr);
    }
    auto shown = photo(current_);
    std::string caption = shown ? shown->caption() : std::string();
    caption_->setText(caption);
    Size fitted = caption_->sizeThatFits({b.width() - 20, 0});
    double bottom = b.height() - bottomLayoutGuideLength();
    caption_->setFrame({0, bottom - fitted.height - 16, b.width(), fitted.height + 16});
    caption_->setHidden(caption.empty() || controlsHidden_ || gridShown_);
}

void PhotoBrowser::updateTitle() {
    std::size_t count = photoCount();
    if (count > 1)
        setTitle(fnd::formatLocalized(localizedText("PhotoBrowser.Counter", "%d of %d"),
                                      std::int64_t(current_ + 1), std::int64_t(count)));
    else
        setTitle({});
}

std::string PhotoBrowser::pageCaption() const {
    return caption_ && !caption_->isHidden() ? caption_->text() : std::string();
}

void PhotoBrowser::pageChanged() {
    Rect b = pager_->bounds();
    if (b.width() <= 0)
        return;
    auto index = std::size_t(std::max(0.0, std::round(pager_->contentOffset().x / b.width())));
    if (index >= photoCount() || index == current_)
        return;
    current_ = index;
    updatePages();
    updateTitle();
    if (auto source = dataSource_.lock())
        source->didDisplayPhotoAtIndex(*this, current_);
}

void PhotoBrowser::setCurrentPhotoIndex(std::size_t index) {
    if (photoCount() == 0)
        return;
    current_ = std::min(index, photoCount() - 1);
    if (isViewLoaded())
        layoutPages();
    updateTitle();
    if (auto source = dataSource_.lock())
        source->didDisplayPhotoAtIndex(*this, current_);
}

void PhotoBrowser::setControlsHidden(bool hidden, bool animated) {
    if (alwaysShowControls)
        hidden = false;
    controlsHidden_ = hidden;
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(hidden, animated);
        navigation->setToolbarHidden(hidden, animated);
    }
    updatePages();
}

void PhotoBrowser::showGrid(bool) {
    if (!enableGrid || gridShown_)
        return;
    gridShown_ = true;
    buildGrid();
    updatePages();
}

void PhotoBrowser::hideGrid() {
    if (!gridShown_)
        return;
    gridShown_ = false;
    if (grid_)
        grid_->removeFromSuperview();
    grid_.reset();
    updatePages();
}

void PhotoBrowser::buildGrid() {
    if (!isViewLoaded())
        return;
    Rect b = view()->bounds();
    if (!grid_) {
        grid_ = std::make_shared<ScrollView>(b);
        grid_->setBackgroundColor(Color::black());
        grid_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        grid_->alwaysBounceVertical = true;
        view()->insertSubviewBelow(grid_, caption_.get());
    }
    for (const ViewPtr& sub : std::vector<ViewPtr>(grid_->subviews()))
        if (std::dynamic_pointer_cast<Button>(sub))
            sub->removeFromSuperview();
    grid_->setFrame(b);
    grid_->setContentInset({topLayoutGuideLength(), 0, bottomLayoutGuideLength(), 0});
    int columns = Screen::main().idiom() == Idiom::Pad ? 5 : 3;
    double gap = 2, side = std::floor((b.width() - gap * (columns + 1)) / columns);
    std::size_t count = photoCount();
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (std::size_t i = 0; i < count; ++i) {
        auto thumb = Button::make();
        thumb->setFrame({gap + double(i % std::size_t(columns)) * (side + gap),
                         gap + double(i / std::size_t(columns)) * (side + gap), side, side});
        auto p = photo(i);
        if (p && p->displayedImage())
            thumb->setBackgroundImage(gfx::resizedToFill(p->displayedImage(), {side, side}));
        else
            thumb->setBackgroundColor(Color::grey(0.2));
        thumb->setAccessibilityLabel("Thumbnail " + std::to_string(i + 1));
        thumb->addTarget(
            this,
            [weak, i](Control&) {
                if (auto self = std::static_pointer_cast<PhotoBrowser>(weak.lock())) {
                    self->hideGrid();
                    self->setCurrentPhotoIndex(i);
                }
            },
            ControlEventTouchUpInside);
        grid_->addSubview(thumb);
    }
    std::size_t rows = (count + std::size_t(columns) - 1) / std::size_t(columns);
    grid_->setContentSize({b.width(), gap + double(rows) * (side + gap)});
}

} // namespace ui
