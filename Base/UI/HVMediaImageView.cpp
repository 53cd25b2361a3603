/*
 * Loads a picture in one or two steps through a single private load, whose flag says whether the
 * full picture follows. Each arrival sets the image and its bounds, then tells the delegate, and
 * the next step starts last.
 */
#include "Base/UI/HVMediaImageView.h"

#include "Base/UI/HVImageLoading.h"
#include "Platform/Foundation/Weak.h"

void HVMediaImageView::showImage(gfx::ImagePtr image) {
    setImage(image);
    gfx::Size size = image ? image->size() : gfx::Size{};
    setBounds({0, 0, size.width, size.height});
}

void HVMediaImageView::loadThumb(const std::string& thumbURL, const std::string& imageURL) {
    thumbURL_ = thumbURL;
    imageURL_ = imageURL;
    showImage(nullptr);
    if (thumbURL_.empty())
        loadImageWithURL(imageURL_);
    else
        load(thumbURL_, true);
}

void HVMediaImageView::loadImageWithURL(const std::string& url) {
    load(url, false);
}

void HVMediaImageView::load(const std::string& url, bool thenFullPicture) {
    auto self = fnd::sharedSelf(this);
    // Held weakly, so that a view released while loading is not kept alive by the callback, which
    // then does nothing.
    std::weak_ptr<HVMediaImageView> weak = self;
    // The image view's own loading shows the picture; the page then fits it. A failure keeps what is shown.
    hv_setImageWithURL(self, url, image(), [weak, thenFullPicture](gfx::ImagePtr loaded) {
        auto view = weak.lock();
        if (!view || !loaded)
            return;
        // Shown before the delegate is told, since the page reads the size back from this view to
        // fit it.
        view->showImage(loaded);
        if (auto delegate = view->delegate_.lock())
            delegate->mediaImageViewDidLoad(*view);
        if (thenFullPicture)
            view->loadImageWithURL(view->imageURL_);
    });
}
