// A row of the note screen: a button in a 30-point column on the left and, right of it, a strip of square
// tiles, one per attachment of the note. A tap on a tile opens it, a long press asks for edit mode, and in
// edit mode every tile carries a delete button; a deleted tile shrinks away and the later ones slide left.
#pragma once

#include "Base/UI/HVTableViewCell.h"

#include <memory>
#include <vector>

class HVFileLoader;
class HVNoteFile;
class HVNoteTableViewCell;
namespace ui {
class Button;
class ScrollView;
} // namespace ui

// Every operation is optional: the defaults do nothing.
class HVNoteTableViewCellDelegate {
public:
    virtual ~HVNoteTableViewCellDelegate() = default;
    virtual void didSelectFile(HVNoteTableViewCell& cell,
                                                const std::shared_ptr<HVNoteFile>& file) {
        (void)cell;
        (void)file;
    }
    // Before the tile shrinks.
    virtual void willRemoveFile(HVNoteTableViewCell& cell,
                                                 const std::shared_ptr<HVNoteFile>& file) {
        (void)cell;
        (void)file;
    }
    // A tile was long-pressed (at each state change of the press).
    virtual void willStartEditing(HVNoteTableViewCell& cell,
                                                   const std::vector<std::shared_ptr<HVNoteFile>>& files) {
        (void)cell;
        (void)files;
    }
};

class HVNoteTableViewCell : public HVTableViewCell {
public:
    static constexpr double StandardHeight = 90;
    static constexpr double ColumnWidth = 30;
    // The removal of a tile: it shrinks, then the later tiles slide, each this long.
    static constexpr double RemoveDuration = 0.33;

    HVNoteTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier, double height,
                        std::shared_ptr<HVFileLoader> fileLoader);
    HVNoteTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier,
                        std::shared_ptr<HVFileLoader> fileLoader)
        : HVNoteTableViewCell(style, std::move(reuseIdentifier), StandardHeight, std::move(fileLoader)) {}

    std::shared_ptr<HVNoteTableViewCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<HVNoteTableViewCellDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ui::Button> leftButton() const { return leftButton_.lock(); }
    std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_.lock(); }
    const std::vector<std::shared_ptr<HVNoteFile>>& files() const { return files_; }
    gfx::Color color() const { return color_; }
    void setColor(gfx::Color color);
    const std::shared_ptr<HVFileLoader>& fileLoader() const { return fileLoader_; }

    double height() const { return height_; }
    void setHeight(double height);
    bool isEditing() const { return editing_; }
    void setEditing(bool editing);
    // A file not yet shown becomes the first tile; one already shown changes nothing.
    void addFile(const std::shared_ptr<HVNoteFile>& file);
    // Takes the file out of the list; the tiles change at the next layout.
    void removeFile(const std::shared_ptr<HVNoteFile>& file);

    // The actions of the tiles: the long press, a tile's square and a tile's delete button.
    void startEditing();
    void didSelectFile(const ui::Button& tile);
    void willRemoveFile(const ui::Button& deleteButton);

    void layoutSubviews() override;
    std::string className() const override { return "HVNoteTableViewCell"; }

private:
    void layoutTiles();
    std::shared_ptr<HVNoteFile> fileWithTag(long tag) const;
    void slideTilesAfter(const std::shared_ptr<ui::View>& tile, const std::shared_ptr<HVNoteFile>& file);

    std::weak_ptr<HVNoteTableViewCellDelegate> delegate_;
    std::weak_ptr<ui::Button> leftButton_;
    std::weak_ptr<ui::ScrollView> scrollView_;
    std::vector<std::shared_ptr<HVNoteFile>> files_;
    gfx::Color color_ = gfx::Color::black();
    double height_ = 0;
    bool editing_ = false;
    std::shared_ptr<HVFileLoader> fileLoader_;
};
