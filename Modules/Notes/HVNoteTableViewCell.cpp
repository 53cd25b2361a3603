/*
 * Shows the attachments of a note as a row of square tiles and turns touches on them into delegate
 * calls. The list files_ decides what is shown: a layout pass throws the tiles away and builds one
 * per file, with the file's index as the tag of its buttons, and a touch is mapped back to a file
 * through that tag. Deleting works on the tiles already there, which are moved and renumbered, so
 * the list and the tags have to change together.
 */
#include "Modules/Notes/HVNoteTableViewCell.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVNoteFile.h"
#include "Base/Model/HVNoteSound.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Model.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace {

// Goes by the entity's name; layoutTiles casts a file to HVNoteSound on this answer alone, without
// a further check.
bool isSound(const HVNoteFile& file) {
    return file.entity().name() == "HVNoteSound";
}

// The thumbnail of a picture or a video read from its file; nothing for a file that has none.
gfx::ImagePtr thumbnailOf(const HVNoteFile& file) {
    // An entity that does not declare the attribute is turned away before its value is read.
    if (!file.entity().attribute("thumbnail"))
        return nullptr;
    std::string path = file.attributeValue("thumbnail").textOr("");
    return path.empty() ? nullptr : gfx::Image::fromFile(path);
}

// The picture of a tile, filling its square and cut to it.
class TileImageView : public ui::ImageView {
public:
    using ui::ImageView::ImageView;
    std::string className() const override { return "HVNoteTileImage"; }
};

// One attachment's tile in the strip: its square and, in edit mode, its delete button.
class TileView : public ui::View {
public:
    using ui::View::View;
    std::string className() const override { return "HVNoteTileView"; }
};

// The strip's tiles, in order; the strip's own scroll indicators are not among them.
std::vector<ui::ViewPtr> tilesOf(const ui::View& strip) {
    // The cast to TileView is what marks a tile. A tile of another class would neither be cleared
    // by a layout nor slide after a deletion.
    std::vector<ui::ViewPtr> tiles;
    for (const auto& view : strip.subviews())
        if (dynamic_cast<TileView*>(view.get()))
            tiles.push_back(view);
    return tiles;
}

} // namespace

HVNoteTableViewCell::HVNoteTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier,
                                         double height, std::shared_ptr<HVFileLoader> fileLoader)
    : HVTableViewCell(style, std::move(reuseIdentifier)), height_(height), fileLoader_(std::move(fileLoader)) {
    auto left = ui::Button::make(ui::ButtonType::Custom);
    left->setFrame({0, 0, ColumnWidth, height});
    left->setAutoresizingMask(ui::Autoresizing::FlexibleRightMargin | ui::Autoresizing::FlexibleTopMargin |
                              ui::Autoresizing::FlexibleBottomMargin);
    contentView().addSubview(left);
    leftButton_ = left;

    // The frame grows to the wanted height before the strip is made, because the strip takes its
    // size from the cell's bounds.
    gfx::Rect frame = this->frame();
    if (frame.height() < height)
        setFrame({frame.x(), frame.y(), frame.width(), height});
    gfx::Rect b = bounds();
    auto strip = std::make_shared<ui::ScrollView>(
        gfx::Rect{b.x() + ColumnWidth, b.y(), b.width() - ColumnWidth, b.height()});
    strip->setScrollEnabled(false);
    strip->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    strip->setBackgroundColor(gfx::Color::clear());
    strip->setAccessibilityIdentifier("note-strip");
    contentView().addSubview(strip);
    scrollView_ = strip;

    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    files_.reserve(5);
}

// The colour is used for the icon of sound tiles, so it takes effect when the layout asked for
// here rebuilds them.
void HVNoteTableViewCell::setColor(gfx::Color color) {
    color_ = color;
    setNeedsLayout();
}

void HVNoteTableViewCell::setHeight(double height) {
    if (height == height_)
        return;
    height_ = height;
    if (auto left = leftButton())
        left->setFrame({0, 0, ColumnWidth, height});
    // The frame grows when it is too low but is not reduced here: going from 120 to 90 leaves it
    // at 120 until someone else sets it.
    gfx::Rect frame = this->frame();
    if (frame.height() < height)
        setFrame({frame.x(), frame.y(), frame.width(), height});
    // The strip lies in the content view, so it is placed by the cell's bounds, not by where the cell sits
    // in its table.
    gfx::Rect b = bounds();
    if (auto strip = scrollView()) {
        strip->setFrame({b.x() + ColumnWidth, b.y(), b.width() - ColumnWidth, b.height()});
        strip->setContentSize(strip->frame().size);
    }
    setNeedsLayout();
}

void HVNoteTableViewCell::setEditing(bool editing) {
    // A long press repeats its request for edit mode, and without this check each repeat would
    // rebuild the tiles.
    if (editing == editing_)
        return;
    editing_ = editing;
    setNeedsLayout();
}

void HVNoteTableViewCell::addFile(const std::shared_ptr<HVNoteFile>& file) {
    if (!file || std::find(files_.begin(), files_.end(), file) != files_.end())
        return;
    // Inserting at the front moves the index of every file already listed, so the tags on the
    // present tiles are out of date until the layout requested below has run.
    files_.insert(files_.begin(), file);
    setNeedsLayout();
}

// No layout is requested, since a rebuild would take away the tiles that slideTilesAfter is about
// to move.
void HVNoteTableViewCell::removeFile(const std::shared_ptr<HVNoteFile>& file) {
    std::erase(files_, file);
}

void HVNoteTableViewCell::layoutSubviews() {
    HVTableViewCell::layoutSubviews();
    layoutTiles();
}

void HVNoteTableViewCell::layoutTiles() {
    auto strip = scrollView();
    if (!strip)
        return;
    for (const auto& view : tilesOf(*strip))
        view->removeFromSuperview();
    // The 15 points are the 7.5 left free above and below a square. A strip 90 high gives squares
    // of 75, and one of 15 or less shows no tiles.
    double h = strip->bounds().height() - 15;
    if (h <= 0)
        return;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const auto& file = files_[i];
        // In a strip 90 high the tiles start at 15, 105 and 195. Each is 90 wide with a square of
        // 75, which leaves a gap of 15.
        auto tile = std::make_shared<TileView>(gfx::Rect{15 + double(i) * (std::floor(h) + 15), 0, h + 15, h + 15});
        // The delete button starts 15 points left of the tile and would be cut off by clipping.
        tile->setClipsToBounds(false);
        tile->setBackgroundColor(gfx::Color::clear());
        tile->setAccessibilityIdentifier("note-tile");

        auto square = ui::Button::make(ui::ButtonType::Custom);
        square->setFrame({0, 7.5, h, h});
        // fileWithTag reads this index back, so it has to equal the file's position in files_.
        square->setTag(long(i));
        square->setClipsToBounds(true);
        square->layer().setBorderWidth(1);
        square->layer().setBorderColor(gfx::Color::rgb(0.85, 0.85, 0.85));
        auto picture = std::make_shared<TileImageView>(gfx::Rect{0, 0, h, h});
        picture->setContentMode(ui::ContentMode::ScaleAspectFill);
        // The picture lies over the button and would take the taps meant for it. The duration
        // label is switched off for the same reason.
        picture->setUserInteractionEnabled(false);
        square->addSubview(picture);
        std::shared_ptr<ui::Label> duration;
        if (isSound(*file)) {
            picture->setImage(imageNamed("sound", color_));
            // Over the lower part of the square, in the tile's coordinates (the square starts 7.5 down).
            duration = std::make_shared<ui::Label>(gfx::Rect{0, h + 7.5 - 22, h, 20});
            duration->setText(std::static_pointer_cast<HVNoteSound>(file)->duration());
            duration->setFont(gfx::Font::namedOrSystem("HelveticaNeue-Light", 16));
            duration->setTextColor(gfx::Color::white());
            duration->setTextAlignment(gfx::TextAlignment::Center);
            duration->setBackgroundColor(gfx::Color::clear());
            duration->setUserInteractionEnabled(false);
        } else {
            picture->setImage(thumbnailOf(*file));
        }
        square->setAccessibilityLabel("note-file-" + std::to_string(i));
        // The handler holds the cell weakly, because the cell owns the strip and, through the
        // tiles, this handler.
        square->addTarget(this,
                          fnd::bindWeak(this,
                                        [](HVNoteTableViewCell& cell, ui::Control& control) {
                                            cell.didSelectFile(static_cast<ui::Button&>(control));
                                        }),
                          ui::ControlEventTouchUpInside);
        auto press = std::make_shared<ui::LongPressGestureRecognizer>();
        press->addTarget(this, fnd::bindWeak(this, [](HVNoteTableViewCell& cell, ui::GestureRecognizer&) {
                             cell.startEditing();
                         }));
        ui::addGestureRecognizer(*square, press);
        tile->addSubview(square);
        if (duration)
            tile->addSubview(duration);

        if (editing_) {
            // Added after the square, so that it lies on top where the two overlap, and tagged
            // with the same index.
            auto remove = ui::Button::make(ui::ButtonType::Custom);
            remove->setFrame({-15, 0, 30, 30});
            remove->setTag(long(i));
            remove->setImage(imageNamed("close-round"));
            remove->setAccessibilityLabel("delete-file-" + std::to_string(i));
            remove->addTarget(this,
                              fnd::bindWeak(this,
                                            [](HVNoteTableViewCell& cell, ui::Control& control) {
                                                cell.willRemoveFile(static_cast<ui::Button&>(control));
                                            }),
                              ui::ControlEventTouchUpInside);
            tile->addSubview(remove);
        }
        strip->addSubview(tile);
    }
}

// A tag outside the list gives null, which the callers take as a reason to do nothing.
std::shared_ptr<HVNoteFile> HVNoteTableViewCell::fileWithTag(long tag) const {
    if (tag < 0 || std::size_t(tag) >= files_.size())
        return nullptr;
    return files_[std::size_t(tag)];
}

void HVNoteTableViewCell::didSelectFile(const ui::Button& tile) {
    auto file = fileWithTag(tile.tag());
    if (auto delegate = delegate_.lock(); delegate && file)
        delegate->didSelectFile(*this, file);
}

void HVNoteTableViewCell::startEditing() {
    // The cell does not change its own mode; whoever is the delegate answers by calling
    // setEditing.
    if (auto delegate = delegate_.lock())
        delegate->willStartEditing(*this, files_);
}

// The delegate hears of the removal while the file is still in files_, then the tile shrinks, and
// the completion lets slideTilesAfter drop the file. The captured pointers keep tile and file
// alive until then.
void HVNoteTableViewCell::willRemoveFile(const ui::Button& deleteButton) {
    auto file = fileWithTag(deleteButton.tag());
    auto tile = deleteButton.superview();
    if (!file || !tile)
        return;
    if (auto delegate = delegate_.lock())
        delegate->willRemoveFile(*this, file);
    ui::View::animate(
        RemoveDuration, [tile] { tile->setTransform(gfx::AffineTransform::scaling(0.001, 0.001)); },
        fnd::bindWeak(this,
                      [tile, file](HVNoteTableViewCell& cell, bool) { cell.slideTilesAfter(tile, file); }));
}

// The shrunk tile stays in the strip, unseen, until the next layout; the tiles after it move into its place
// and take the positions of their files, so that taps keep selecting the right ones.
void HVNoteTableViewCell::slideTilesAfter(const std::shared_ptr<ui::View>& tile,
                                          const std::shared_ptr<HVNoteFile>& file) {
    // Done ahead of the checks, so that the list loses the file even when the strip or the tile is
    // gone.
    removeFile(file);
    auto strip = scrollView();
    if (!strip)
        return;
    auto tiles = tilesOf(*strip);
    auto it = std::find(tiles.begin(), tiles.end(), tile);
    // A layout during the shrinking may have replaced the tiles, and then there is nothing to
    // slide.
    if (it == tiles.end())
        return;
    std::vector<ui::ViewPtr> later(it + 1, tiles.end());
    // One tile's step, 90 in a strip 90 high. With files 0, 1 and 2, deleting 1 moves the centre
    // of the last tile from 240 to 150 and its tag from 2 to 1, which is now its file's index.
    double shift = strip->bounds().height() - 15 + 15;
    ui::View::animate(RemoveDuration, [later, shift] {
        for (const auto& view : later) {
            gfx::Point c = view->center();
            view->setCenter({c.x - shift, c.y});
            for (const auto& part : view->subviews())
                part->setTag(part->tag() - 1);
        }
    });
}
