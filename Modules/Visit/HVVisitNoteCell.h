// A row of the visit notes list: the noted item's name, the note's text, its rating as read-only stars and
// one small icon for each kind of media the note holds (sounds, photos, videos, highlights on texts).
#pragma once

#include "Base/UI/HVTableViewCell.h"

#include <memory>

class HVNoteRatingView;
namespace ui {
class ImageView;
}

class HVVisitNoteCell : public HVTableViewCell {
public:
    explicit HVVisitNoteCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                             std::string reuseIdentifier = {});

    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& noteLabel() const { return noteLabel_; }
    const std::shared_ptr<HVNoteRatingView>& ratingView() const { return ratingView_; }
    const std::shared_ptr<ui::ImageView>& audioNoteImageView() const { return audioNoteImageView_; }
    const std::shared_ptr<ui::ImageView>& pictureNoteImageView() const { return pictureNoteImageView_; }
    const std::shared_ptr<ui::ImageView>& videoNoteImageView() const { return videoNoteImageView_; }
    const std::shared_ptr<ui::ImageView>& annotationImageView() const { return annotationImageView_; }

    void layoutSubviews() override;
    std::string className() const override { return "HVVisitNoteCell"; }

    // The row height the list gives these rows.
    static constexpr double Height = 64;

private:
    std::shared_ptr<ui::Label> nameLabel_, noteLabel_;
    std::shared_ptr<HVNoteRatingView> ratingView_;
    std::shared_ptr<ui::ImageView> audioNoteImageView_, pictureNoteImageView_, videoNoteImageView_,
        annotationImageView_;
};
