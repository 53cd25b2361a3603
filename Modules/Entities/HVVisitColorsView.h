// The visit button of a generic entity row with the row's category colours beside it: an image of vertical
// colour stripes and a view tiled with the "colorStripes" pattern, which the list shows only when the row has
// category colours.
#pragma once

#include "Platform/UI/View.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class ImageView;
} // namespace ui

class HVVisitColorsView : public ui::View {
public:
    // The view with its parts in place.
    static std::shared_ptr<HVVisitColorsView> make();
    HVVisitColorsView();
    const std::shared_ptr<ui::Button>& visitButton() const { return visitButton_; }
    const std::shared_ptr<ui::ImageView>& colorsImage() const { return colorsImage_; }
    const std::shared_ptr<ui::View>& stripesView() const { return stripesView_; }
    std::string className() const override { return "HVVisitColorsView"; }

private:
    std::shared_ptr<ui::Button> visitButton_;
    std::shared_ptr<ui::ImageView> colorsImage_;
    std::shared_ptr<ui::View> stripesView_;
};
