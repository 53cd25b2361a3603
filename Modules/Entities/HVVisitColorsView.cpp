#include "Modules/Entities/HVVisitColorsView.h"

#include "Base/Core/ImageHelpers.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"

namespace {

// A view filled with its image repeated from the top left corner.
class TiledView : public ui::View {
public:
    explicit TiledView(const gfx::Rect& frame, gfx::ImagePtr tile) : ui::View(frame), tile_(std::move(tile)) {
        setBackgroundColor(gfx::Color::clear());
    }
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override {
        ui::View::drawRect(context, rect);
        if (tile_)
            context.drawTiledImage(*tile_, bounds());
    }
    std::string className() const override { return "HVVisitColorsStripesView"; }

private:
    gfx::ImagePtr tile_;
};

} // namespace

// The layout of the row's left edge: the visit button over a narrow column of colours, the pattern over them.
HVVisitColorsView::HVVisitColorsView() : ui::View(gfx::Rect{0, 0, 44, 44}) {
    setBackgroundColor(gfx::Color::clear());
    colorsImage_ = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, 6, 44});
    colorsImage_->setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
    colorsImage_->setContentMode(ui::ContentMode::ScaleToFill);
    stripesView_ = std::make_shared<TiledView>(gfx::Rect{0, 0, 6, 44}, imageNamed("colorStripes"));
    stripesView_->setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
    visitButton_ = ui::Button::make(ui::ButtonType::Custom);
    visitButton_->setFrame({10, 7, 30, 30});
    visitButton_->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
    visitButton_->setAccessibilityLabel("visit");
}

std::shared_ptr<HVVisitColorsView> HVVisitColorsView::make() {
    auto view = std::make_shared<HVVisitColorsView>();
    // Added once the view is owned, so that the parts know their superview.
    view->addSubview(view->colorsImage_);
    view->addSubview(view->stripesView_);
    view->addSubview(view->visitButton_);
    return view;
}
