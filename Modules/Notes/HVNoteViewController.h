// The note the visitor keeps on one item (a generic entity, or an exhibitor, conference, speaker or product):
// a table of one row per kind of content (star rating, text, sounds, photos, videos and, for generic
// entities, the annotations made in the abstract reader), each with its button in a column on the left, and
// a toolbar whose edit button switches to the mode that deletes. The screen works on the note in the main
// context and never saves: the screen base saves when it disappears.
#pragma once

#include "Base/UI/HVNoteEditViewController.h"
#include "Base/UI/HVNoteRatingView.h"
#include "Base/UI/HVViewController.h"
#include "Base/UI/JqTagList.h"
#include "Modules/Notes/HVAudioRecorderView.h"
#include "Modules/Notes/HVNoteTableViewCell.h"
#include "Platform/UI/EdgeInsets.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TextView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class HVFieldNote;
class HVNote;
class HVNotePicture;
class HVNoteSound;
class HVNoteVideo;
class HVNoteEmptyView;
namespace gfx {
class Image;
}
namespace store {
class Context;
}
namespace ui {
class Button;
class GestureRecognizer;
class PhotoPickerController;
class TapGestureRecognizer;
class VideoPickerController;
} // namespace ui

class HVNoteViewController : public HVViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public HVRatingViewDelegate,
                             public ui::TextViewDelegate,
                             public HVNoteTableViewCellDelegate,
                             public JqTagListDelegate,
                             public HVNoteEditViewControllerDelegate,
                             public HVAudioRecorderViewDelegate {
public:
    // The kinds of rows that toggleRowAtIndex names.
    enum RowIndex { RatingRow = 0, TextRow = 1, SoundsRow = 2, PhotosRow = 3, VideosRow = 4 };
    static constexpr double RatingRowHeight = 45;

    HVNoteViewController();
    ~HVNoteViewController() override;

    const std::shared_ptr<HVNote>& note() const { return note_; }
    void setNote(std::shared_ptr<HVNote> note) { note_ = std::move(note); }
    const std::string& noteName() const { return noteName_; }
    void setNoteName(std::string name) { noteName_ = std::move(name); }
    // The annotated item's id in its text form.
    const std::string& noteId() const { return noteId_; }
    void setNoteId(std::string id) { noteId_ = std::move(id); }

    const std::vector<std::shared_ptr<HVNoteTableViewCell>>& cells() const { return cells_; }
    std::shared_ptr<HVNoteTableViewCell> cellForRow(std::size_t row) const;
    const std::shared_ptr<HVNoteTableViewCell>& ratingCell() const { return ratingCell_; }
    const std::shared_ptr<HVNoteTableViewCell>& textCell() const { return textCell_; }
    const std::shared_ptr<HVNoteTableViewCell>& soundsCell() const { return soundsCell_; }
    const std::shared_ptr<HVNoteTableViewCell>& photosCell() const { return photosCell_; }
    const std::shared_ptr<HVNoteTableViewCell>& videosCell() const { return videosCell_; }
    const std::shared_ptr<HVNoteTableViewCell>& annotationsCell() const { return annotationsCell_; }
    const std::vector<std::shared_ptr<HVFieldNote>>& annotations() const { return annotations_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<HVNoteEmptyView> emptyView() const { return emptyView_.lock(); }
    std::shared_ptr<ui::TextView> textView() const { return textView_.lock(); }
    std::shared_ptr<HVNoteRatingView> ratingView() const { return ratingView_.lock(); }
    std::shared_ptr<JqTagList> annotationsList() const { return annotationsList_.lock(); }
    const ui::BarButtonItemPtr& editButton() const { return editButton_; }
    const std::shared_ptr<ui::Button>& deleteRatingCellButton() const { return deleteRatingCellButton_; }
    const std::shared_ptr<ui::Button>& deleteTextCellButton() const { return deleteTextCellButton_; }

    // Index 0 shows or hides the stars, 1 the text view, 2 to 4 the tiles of the sounds, photos and videos
    // rows; whatever the index, the empty view goes for good.
    void toggleRowAtIndex(int index, bool hidden);
    void showRating();
    void focusTextView();
    void deleteRating();
    void deleteText();
    void setEditing(bool editing, bool animated) override;
    void toggleEditing();
    void refreshAnnotations();
    void goToAbstract();
    void goToAbstractWithNote(const std::shared_ptr<HVFieldNote>& annotation);
    void handleTap(ui::GestureRecognizer& recognizer);
    void sendXitiClickForNote();
    // The left buttons of the attachment rows.
    void soundCellAddButtonTapped();
    void pickPhoto();
    void pickVideo();
    // The full path of a new attachment file in the event's document folder:
    // "entity_<item id>_<new UUID>.<extension>".
    std::string pathForNoteFileWithExtension(const std::string& extension) const;

    // Photos: a picked picture written with its 82 x 82 thumbnail (nothing for a cancelled pick).
    void savePhoto(const std::shared_ptr<gfx::Image>& image);
    const std::shared_ptr<ui::PhotoPickerController>& photoPicker() const { return photoPicker_; }
    // Videos: a video chosen in the library (by its address) gets its first frame as a PNG thumbnail.
    void didPickVideo(ui::VideoPickerController& picker, const std::string& address);
    void playVideo(const std::shared_ptr<HVNoteVideo>& video);
    // The pager over the photos row, opened on the tapped photo; its pages live in this throw-away context.
    void openPhoto(const std::shared_ptr<HVNotePicture>& photo);
    const std::shared_ptr<store::Context>& temporaryManagedObjectContext() const { return temporaryContext_; }

    // Sounds: a new recording on the back of the sounds row, and playing a recording there.
    void recordSound();
    void playSound(const std::shared_ptr<HVNoteSound>& sound);
    // Turns the sounds row between its tiles and the recorder, in 0.33 s.
    void flipSoundsCellWithAnimationOptions(unsigned options, std::function<void()> completion = {});
    std::shared_ptr<HVAudioRecorderView> recorderView() const { return recorderView_.lock(); }
    void didFinishRecordingSound(HVAudioRecorderView& view, const std::shared_ptr<HVNoteSound>& sound) override;
    void didTapFlipButton(HVAudioRecorderView& view, ui::Button& button) override;

    // A tile tapped (opened) or deleted (taken out of the note; its files stay).
    void didSelectFile(HVNoteTableViewCell& cell, const std::shared_ptr<HVNoteFile>& file) override;
    void willRemoveFile(HVNoteTableViewCell& cell, const std::shared_ptr<HVNoteFile>& file) override;
    // The statistic's data: the module's name and the item's id joined by the character 30.
    std::string noteStatData() const;

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Table.
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) override;
    std::optional<double> heightForFooterInSection(ui::TableView&, int section) override;
    ui::ViewPtr viewForFooterInSection(ui::TableView&, int section) override;
    bool canEditRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return false; }

    // The rating, the text and the rows.
    void ratingChanged(unsigned rating) override;
    void textViewDidBeginEditing(ui::TextView& textView) override;
    void textViewDidEndEditing(ui::TextView& textView) override;
    void willStartEditing(HVNoteTableViewCell& cell, const std::vector<std::shared_ptr<HVNoteFile>>& files) override;

    // The annotations and their editor.
    void selectedNote(const std::shared_ptr<HVFieldNote>& note) override;
    void shouldRemoveNote(const std::shared_ptr<HVFieldNote>& note) override;
    void didValidateText(HVNoteEditViewController& editor, const std::string& text) override;
    bool implementsWillSee() const override { return true; }
    void willSee(HVNoteEditViewController& editor) override;
    bool implementsWillDelete() const override { return true; }
    void willDelete(HVNoteEditViewController& editor) override;

private:
    struct ChosenRows {
        bool rating = true, text = true, sounds = true, photos = true, videos = true, annotations = false;
    };
    ChosenRows chooseRows() const;
    std::shared_ptr<HVNoteTableViewCell> makeCell(double height, const char* image, void (HVNoteViewController::*action)());
    std::shared_ptr<ui::Button> makeDeleteButton(HVNoteTableViewCell& cell, void (HVNoteViewController::*action)());
    void loadRatingsCell();
    void loadTextCellEnabled(bool enabled);
    void loadFilesCell(std::shared_ptr<HVNoteTableViewCell>& cell, const char* image, const char* key,
                       void (HVNoteViewController::*action)());
    void loadAnnotationsCell();
    void addEmptyViewIfNeeded();
    void loadRecorderView(const std::vector<std::shared_ptr<store::Object>>& sounds);
    void handleRecordPermission(bool granted);
    void removeVanishedFiles();
    void reloadRowOfCell(const std::shared_ptr<HVNoteTableViewCell>& cell);
    std::shared_ptr<store::Context> mainContext() const;
    std::weak_ptr<HVNoteViewController> weakNote();

    std::shared_ptr<HVNote> note_;
    std::string noteName_, noteId_;
    std::vector<std::shared_ptr<HVNoteTableViewCell>> cells_;
    std::shared_ptr<HVNoteTableViewCell> ratingCell_, textCell_, soundsCell_, photosCell_, videosCell_,
        annotationsCell_;
    std::vector<std::shared_ptr<HVFieldNote>> annotations_;
    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<HVNoteEmptyView> emptyView_;
    std::weak_ptr<ui::TextView> textView_;
    std::weak_ptr<HVNoteRatingView> ratingView_;
    std::weak_ptr<JqTagList> annotationsList_;
    ui::BarButtonItemPtr editButton_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGestureRecognizer_;
    std::shared_ptr<ui::Button> deleteRatingCellButton_, deleteTextCellButton_;
    ui::EdgeInsets tableViewInsets_;
    std::weak_ptr<HVAudioRecorderView> recorderView_;
    std::shared_ptr<ui::PhotoPickerController> photoPicker_;
    std::shared_ptr<store::Context> temporaryContext_;
};

// The note screen of a note, ready to push: the opener's module, the note, the item's name and id.
std::shared_ptr<HVNoteViewController> noteViewControllerWithNote(std::shared_ptr<HVModule> module,
                                                                 std::shared_ptr<HVNote> note,
                                                                 std::string noteName, std::string noteId);
