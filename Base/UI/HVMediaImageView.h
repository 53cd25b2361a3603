// The picture of one page of the picture pager: the thumbnail first, then the full picture that replaces it,
// each handed to the delegate as it arrives.
#pragma once

#include "Platform/UI/ImageView.h"

#include <memory>
#include <string>

class HVMediaImageView;

class HVMediaImageViewDelegate {
public:
    virtual ~HVMediaImageViewDelegate() = default;
    virtual void mediaImageViewDidLoad(HVMediaImageView& imageView) { (void)imageView; }
};

class HVMediaImageView : public ui::ImageView {
public:
    HVMediaImageView() = default;

    void setDelegate(std::weak_ptr<HVMediaImageViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::string& thumbURL() const { return thumbURL_; }
    const std::string& imageURL() const { return imageURL_; }

    // Clears the picture and asks for the thumbnail, then for the picture; without a thumbnail, the picture
    // at once. A thumbnail that fails asks nothing more. A load that a later one replaced (the page was
    // reused meanwhile) is dropped.
    void loadThumb(const std::string& thumbURL, const std::string& imageURL);
    void loadImageWithURL(const std::string& url);
    // Shows the picture at its own size (the page zooms it).
    void showImage(gfx::ImagePtr image);

    std::string className() const override { return "HVMediaImageView"; }

private:
    void load(const std::string& url, bool thenFullPicture);

    std::weak_ptr<HVMediaImageViewDelegate> delegate_;
    std::string thumbURL_, imageURL_;
};
