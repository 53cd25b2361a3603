/*
 * Builds and lays out a note row whose icons take room only when they are shown. The subviews are
 * created once in the constructor, with the media icons hidden; whoever fills the row sets the
 * texts, rating and icon visibility and then asks for a new layout. layoutSubviews places the
 * stars and icons from the right edge and gives the texts the width left over.
 */
#include "Modules/Visit/HVVisitNoteCell.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/UI/HVNoteRatingView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

namespace {

std::shared_ptr<ui::ImageView> icon(const char* name, const char* label) {
    auto view = std::make_shared<ui::ImageView>(imageNamed(name));
    view->setContentMode(ui::ContentMode::ScaleAspectFit);
    view->setAccessibilityLabel(label);
    // Hidden until a row is filled, so an empty cell shows no media.
    view->setHidden(true);
    return view;
}

// Five stars of 13 with four gaps of 5 make a rating view 85 wide.
constexpr double IconSize = 14, StarWidth = 13, StarGap = 5, Margin = 10;

} // namespace

HVVisitNoteCell::HVVisitNoteCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : HVTableViewCell(style, std::move(reuseIdentifier)) {
    nameLabel_ = std::make_shared<ui::Label>();
    nameLabel_->setFont(gfx::Font::namedOrSystem("HelveticaNeue-Medium", 13));
    nameLabel_->setBackgroundColor(gfx::Color::clear());
    noteLabel_ = std::make_shared<ui::Label>();
    noteLabel_->setFont(gfx::Font::namedOrSystem("HelveticaNeue-Light", 11));
    noteLabel_->setTextColor(gfx::Color::grey(0.35));
    noteLabel_->setBackgroundColor(gfx::Color::clear());
    noteLabel_->setNumberOfLines(2);
    // Shown, never set by touch.
    ratingView_ = HVNoteRatingView::make({0, 0, 5 * StarWidth + 4 * StarGap, StarWidth});
    ratingView_->setUserInteractionEnabled(false);
    ratingView_->setRatingRange(5);
    ratingView_->setRating(0);
    ratingView_->setHGap(StarGap);
    audioNoteImageView_ = icon("visit-note-audio", "audio");
    pictureNoteImageView_ = icon("visit-note-picture", "picture");
    videoNoteImageView_ = icon("visit-note-video", "video");
    annotationImageView_ = icon("visit-note-annotation", "annotation");
    auto& content = contentView();
    for (const ui::ViewPtr& view :
         std::initializer_list<ui::ViewPtr>{nameLabel_, noteLabel_, ratingView_, audioNoteImageView_,
                                            pictureNoteImageView_, videoNoteImageView_, annotationImageView_})
        content.addSubview(view);
}

void HVVisitNoteCell::layoutSubviews() {
    HVTableViewCell::layoutSubviews();
    const gfx::Rect bounds = contentView().bounds();
    const double ratingWidth = ratingView_->frame().width();
    const double right = bounds.width() - Margin;
    ratingView_->setFrame({right - ratingWidth, 8, ratingWidth, StarWidth});
    // In a content width of 320, right is 310, the stars start at 225 and the name runs from 10 to
    // 215. The lower limit of zero keeps a narrow cell from giving a negative width.
    nameLabel_->setFrame({Margin, 6, std::max(0.0, right - ratingWidth - 2 * Margin), 18});
    // The shown icons from the right edge, under the stars.
    double x = right;
    for (const auto& view : {annotationImageView_, videoNoteImageView_, pictureNoteImageView_, audioNoteImageView_}) {
        if (view->isHidden())
            continue;
        // With two icons shown and right at 310, they land at 296 and 278, and x ends at 274.
        x -= IconSize;
        view->setFrame({x, bounds.height() - IconSize - 8, IconSize, IconSize});
        x -= 4;
    }
    // Placed last because its width depends on where the icons ended: x at 274 gives 254, so the
    // text stops 10 short of that point. With no icons x stays at right and the note gets the full
    // width.
    noteLabel_->setFrame({Margin, 26, std::max(0.0, x - 2 * Margin), bounds.height() - 30});
}
