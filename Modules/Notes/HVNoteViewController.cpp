/*
 * Runs the screen on which a visitor rates a note, writes its text, attaches sounds, photos and
 * videos, and sees the annotations made on the note's entity. viewDidLoad builds one cell per
 * chosen row, and the table is served from that fixed list in cells_. Touches, pickers and the
 * recorder come back as delegate calls or weakly bound handlers, which change note_ and then bring
 * the cells in line. A hidden control stands for a value not entered yet; edit mode and the empty
 * view both rely on this. The note has to be set before the view loads.
 */
#include "Modules/Notes/HVNoteViewController.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldAction.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/HVFieldNote.h"
#include "Base/Model/HVFieldSection.h"
#include "Base/Model/HVMedium.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/HVNote.h"
#include "Base/Model/HVNoteEntity.h"
#include "Base/Model/HVNoteFile.h"
#include "Base/Model/HVNotePicture.h"
#include "Base/Model/HVNoteSound.h"
#include "Base/Model/HVNoteVideo.h"
#include "Base/UI/HVAbstractReaderOpener.h"
#include "Base/UI/HVMediaPicturesViewController.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Notes/HVNoteEmptyView.h"
#include "Platform/Device/AudioSession.h"
#include "Platform/Device/VideoAsset.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/ImageOps.h"
#include "Platform/Graphics/QuickPng.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/PhotoPickerController.h"
#include "Platform/UI/VideoPickerController.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace {

// The words of a "note" action that choose the rows; compared exactly, never trimmed.
std::vector<std::string> splitParams(const std::string& params) {
    // The text "star,write," gives star, write and an empty word, since whatever follows the last
    // comma counts too. The empty word, or one with a space before it, matches no row in
    // chooseRows.
    std::vector<std::string> words;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = params.find(',', start);
        words.push_back(params.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return words;
        start = comma + 1;
    }
}

// The priority of the section of an annotation's field; annotations without one come first.
std::int64_t sectionPriority(const HVFieldNote& note) {
    // Any link between annotation and section may be null, and a break anywhere in the chain
    // counts as having no section.
    auto field = note.field();
    auto description = field ? field->entityFieldDescription() : nullptr;
    auto section = description ? description->section() : nullptr;
    return section ? section->prioValue() : std::numeric_limits<std::int64_t>::min();
}

// Asks whether a value is stored, not what it is: a rating of 0 counts as present. Code that
// clears a value therefore stores null instead of 0 or an empty string.
bool present(const store::Object& object, const char* key) {
    return !object.attributeValue(key).isNull();
}

} // namespace

HVNoteViewController::HVNoteViewController() {
    setDoNotShowAds(true);
    cells_.reserve(6);
}

HVNoteViewController::~HVNoteViewController() {
    removeVanishedFiles();
}

// The screen must already be owned by a shared_ptr, as it is in noteViewControllerWithNote, so
// this cannot serve in the constructor. The delegates and handlers set up while building the rows
// come from here.
std::weak_ptr<HVNoteViewController> HVNoteViewController::weakNote() {
    return fnd::sharedSelf(this);
}

std::shared_ptr<store::Context> HVNoteViewController::mainContext() const {
    return services()->managedObjectContext();
}

std::shared_ptr<HVNoteTableViewCell> HVNoteViewController::cellForRow(std::size_t row) const {
    return row < cells_.size() ? cells_[row] : nullptr;
}

// The module's name and the note's id are joined by the ASCII record separator. Without a module
// the name is empty but the separator stays, so the id keeps its place behind it.
std::string HVNoteViewController::noteStatData() const {
    auto m = module();
    return (m ? m->name() : std::string()) + '\x1e' + noteId_;
}

// MARK: Building

void HVNoteViewController::viewDidLoad() {
    // The views are stacked in the order they are added: dark column, light panel, then the table,
    // whose clear background lets both show through. Without a note nothing is built, and the
    // methods that look up the table or the controls then find null.
    HVViewController::viewDidLoad();
    auto content = mainView() ? mainView()->contentView() : nullptr;
    if (!content || !note_)
        return;
    gfx::Rect b = content->bounds();
    double W = b.width(), H = b.height();
    auto column = std::make_shared<ui::View>(gfx::Rect{0, 0, HVNoteTableViewCell::ColumnWidth, H});
    column->setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
    column->setBackgroundColor(gfx::Color::rgb(0, 0, 0, 0.33));
    content->addSubview(column);
    auto panel = std::make_shared<ui::View>(
        gfx::Rect{HVNoteTableViewCell::ColumnWidth, 0, W - HVNoteTableViewCell::ColumnWidth, H});
    panel->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    panel->setBackgroundColor(gfx::Color::rgb(1, 1, 1, 0.66));
    content->addSubview(panel);

    auto table = std::make_shared<ui::TableView>(b, ui::TableViewStyle::Plain);
    // Recorded before anything adjusts the insets; viewDidLayoutSubviews passes them on as the
    // table's own.
    tableViewInsets_ = table->contentInset();
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setBackgroundColor(gfx::Color::clear());
    table->setBackgroundView(nullptr);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    auto self = weakNote().lock();
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    content->addSubview(table);
    tableView_ = table;

    editButton_ =
        ui::BarButtonItem::make(fnd::localizedString("global_edit"), ui::BarButtonItemStyle::Bordered,
                                fnd::bindWeak(this, [](HVNoteViewController& screen, ui::BarButtonItem&) {
                                    screen.toggleEditing();
                                }));
    setToolbarItems({flexibleBarButtomItem(), editButton_, flexibleBarButtomItem()});

    // The rows stand in the order of the calls below, whatever the order of the words in the
    // action. The annotations come after the text because they take their frame from it, and the
    // empty view comes last because it reads the heights and hidden states of the finished rows.
    ChosenRows rows = chooseRows();
    if (rows.rating)
        loadRatingsCell();
    // The text view always exists: it gives the annotations row its frame.
    loadTextCellEnabled(rows.text);
    if (rows.sounds)
        loadFilesCell(soundsCell_, "microphone", "sounds", &HVNoteViewController::soundCellAddButtonTapped);
    if (rows.photos)
        loadFilesCell(photosCell_, "camera", "photos", &HVNoteViewController::pickPhoto);
    if (rows.videos)
        loadFilesCell(videosCell_, "facetime", "videos", &HVNoteViewController::pickVideo);
    if (rows.annotations)
        loadAnnotationsCell();
    addEmptyViewIfNeeded();

    // Only made here; textViewDidBeginEditing puts it on the table. As it does not cancel touches,
    // a tap that ends the writing still reaches the button or tile under it.
    tapGestureRecognizer_ = std::make_shared<ui::TapGestureRecognizer>();
    tapGestureRecognizer_->setCancelsTouchesInView(false);
    tapGestureRecognizer_->addTarget(this, fnd::bindWeak(this, &HVNoteViewController::handleTap));
}

// Leaves the defaults of ChosenRows in place unless the note belongs to an entity whose module has
// a "note" action with parameters. Such an action replaces the defaults altogether.
HVNoteViewController::ChosenRows HVNoteViewController::chooseRows() const {
    ChosenRows rows;
    auto entityNote = std::dynamic_pointer_cast<HVNoteEntity>(note_);
    if (!entityNote)
        return rows;
    auto entity = entityNote->entityObject();
    auto entityModule = entity ? entity->module() : nullptr;
    if (!entityModule)
        return rows;
    // The first qualifying action in the relationship's stable order, so that the rows do not change from
    // one opening to the next.
    std::shared_ptr<store::Object> chosen;
    for (const auto& action : entityModule->toMany("actions"))
        if (action->attributeValue("type").textOr("") == "note" && !action->attributeValue("params").textOr("").empty()) {
            chosen = action;
            break;
        }
    if (!chosen)
        return rows;
    // From here on a row has to be named to appear. Parameters of "write,photo" give the text and
    // photo rows and no others, and words that match nothing are passed over.
    rows = {false, false, false, false, false, false};
    for (const auto& word : splitParams(chosen->attributeValue("params").textOr(""))) {
        if (word == "star")
            rows.rating = true;
        else if (word == "write")
            rows.text = true;
        else if (word == "audio")
            rows.sounds = true;
        else if (word == "photo")
            rows.photos = true;
        else if (word == "movie")
            rows.videos = true;
        else if (word == "stabilo")
            rows.annotations = true;
    }
    return rows;
}

// Used for every kind of row. The image name doubles as the accessibility label of the left
// button, and the member function passed in is what a tap on that button runs.
std::shared_ptr<HVNoteTableViewCell> HVNoteViewController::makeCell(double height, const char* image,
                                                                     void (HVNoteViewController::*action)()) {
    auto cell = std::make_shared<HVNoteTableViewCell>(ui::TableViewCellStyle::Default, std::string(), height,
                                                      nullptr);
    // As wide as the table from the start, so that the views placed in it by its width fit.
    if (auto table = tableView()) {
        gfx::Rect frame = cell->frame();
        // The height is taken as the larger of the two, so that widening the cell cannot make it
        // lower than it was built.
        cell->setFrame({frame.x(), frame.y(), table->bounds().width(), std::max(frame.height(), height)});
    }
    cell->setDelegate(std::static_pointer_cast<HVNoteTableViewCellDelegate>(weakNote().lock()));
    if (auto left = cell->leftButton()) {
        left->setImage(imageNamed(image));
        left->setAccessibilityLabel(image);
        std::weak_ptr<HVNoteViewController> weak = weakNote();
        // The screen owns the cell and so, indirectly, this handler. A strong pointer here would
        // close a circle and neither would be freed.
        left->addTarget(this, [weak, action](ui::Control&) {
            if (auto screen = weak.lock())
                ((*screen).*action)();
        }, ui::ControlEventTouchUpInside);
    }
    return cell;
}

// Serves the rating and text rows, which have one value to delete; in the file rows the tiles
// carry their own buttons. It sits on the cell itself, just right of the column, and stays hidden
// until setEditing shows it.
std::shared_ptr<ui::Button> HVNoteViewController::makeDeleteButton(HVNoteTableViewCell& cell,
                                                                   void (HVNoteViewController::*action)()) {
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setFrame({HVNoteTableViewCell::ColumnWidth, 0, 30, 30});
    button->setImage(imageNamed("close-round"));
    button->setHidden(true);
    std::weak_ptr<HVNoteViewController> weak = weakNote();
    button->addTarget(this, [weak, action](ui::Control&) {
        if (auto screen = weak.lock())
            ((*screen).*action)();
    }, ui::ControlEventTouchUpInside);
    cell.addSubview(button);
    return button;
}

void HVNoteViewController::loadRatingsCell() {
    auto cell = makeCell(RatingRowHeight, "star", &HVNoteViewController::showRating);
    cells_.push_back(cell);
    ratingCell_ = cell;
    // The stars keep 4 points from the 30-point column and 4 from the right edge: in a content
    // view 320 wide they start at 34 and are 282 wide.
    double C = cell->contentView().bounds().width();
    auto rating = HVNoteRatingView::make({34, 0, C - 38, RatingRowHeight});
    rating->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // Set ahead of the delegate, so that showing the stored rating cannot arrive at ratingChanged
    // as if the visitor had given it.
    rating->setRating(note_->ratingValue());
    rating->setDelegate(std::static_pointer_cast<HVRatingViewDelegate>(weakNote().lock()));
    // No rating is not the same as a rating of 0: only the first hides the stars.
    rating->setHidden(!present(*note_, "rating"));
    cell->contentView().addSubview(rating);
    ratingView_ = rating;
    deleteRatingCellButton_ = makeDeleteButton(*cell, &HVNoteViewController::deleteRating);
    deleteRatingCellButton_->setAccessibilityLabel("delete-rating");
}

// When not enabled, the cell is built but left out of cells_, so the table does not show it. It is
// still kept in textCell_, because the annotations row needs the text view's frame and the height
// of this cell.
void HVNoteViewController::loadTextCellEnabled(bool enabled) {
    auto cell = makeCell(HVNoteTableViewCell::StandardHeight, "text", &HVNoteViewController::focusTextView);
    if (enabled)
        cells_.push_back(cell);
    textCell_ = cell;
    gfx::Rect content = cell->contentView().bounds();
    // Leaves 15 points on either side of the text, counted from the column on the left. A content
    // view of 320 by 90 gives a text view at 45 that is 260 wide and 82 high.
    auto text = std::make_shared<ui::TextView>(gfx::Rect{45, 4, content.width() - 60, content.height() - 8});
    text->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    text->setFont(gfx::Font::namedOrSystem("HelveticaNeue", 12));
    text->setClipsToBounds(true);
    text->layer().setBorderColor(gfx::Color::rgb(0.8, 0.8, 0.8));
    text->layer().setBorderWidth(1);
    text->setText(note_->text());
    text->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(weakNote().lock()));
    // A note without text starts with the text view hidden; focusTextView brings it out when the
    // left button is tapped.
    text->setHidden(note_->text().empty());
    text->setAccessibilityIdentifier("note-text");
    cell->contentView().addSubview(text);
    textView_ = text;
    deleteTextCellButton_ = makeDeleteButton(*cell, &HVNoteViewController::deleteText);
    deleteTextCellButton_->setAccessibilityLabel("delete-text");
}

// Builds the row for sounds, photos or videos. The key names the relationship to read, and slot is
// the member that keeps the cell, passed by reference so that it can also tell which kind of row
// this is.
void HVNoteViewController::loadFilesCell(std::shared_ptr<HVNoteTableViewCell>& slot, const char* image,
                                         const char* key, void (HVNoteViewController::*action)()) {
    auto cell = makeCell(HVNoteTableViewCell::StandardHeight, image, action);
    auto files = note_->toMany(key);
    // Hidden while there are no files, which is how addEmptyViewIfNeeded knows that the row is
    // empty.
    if (auto strip = cell->scrollView())
        strip->setHidden(files.empty());
    cells_.push_back(cell);
    slot = cell;
    // Sorted from oldest to newest because addFile puts each file in front: dates 10, 20 and 30
    // end up in the strip as 30, 20, 10. Files with equal dates keep the order the relationship
    // gave them before they are turned round in this way.
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a->attributeValue("date").asDate().seconds < b->attributeValue("date").asDate().seconds;
    });
    // Each file goes first: the newest shows on the left.
    for (const auto& file : files)
        if (auto noteFile = std::dynamic_pointer_cast<HVNoteFile>(file))
            cell->addFile(noteFile);
    // Compares addresses, not cells: only a call made with soundsCell_ itself gets the recorder.
    // The slot is filled by now, as loadRecorderView reads soundsCell_ without a check.
    if (&slot == &soundsCell_) {
        cell->setColor(gfx::Color::black());
        loadRecorderView(files);
    }
}

// Needs soundsCell_ to be set. The sounds reach the recorder from oldest to newest, the reverse of
// the order of the tiles, which is why playSound looks a sound up instead of using a tile's index.
void HVNoteViewController::loadRecorderView(const std::vector<std::shared_ptr<store::Object>>& files) {
    auto& content = soundsCell_->contentView();
    auto recorder = HVAudioRecorderView::make(content.bounds());
    recorder->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    recorder->setHidden(true);
    std::vector<std::shared_ptr<HVNoteSound>> sounds;
    for (const auto& file : files)
        if (auto sound = std::dynamic_pointer_cast<HVNoteSound>(file))
            sounds.push_back(sound);
    recorder->setSounds(std::move(sounds));
    recorder->setDelegate(std::static_pointer_cast<HVAudioRecorderViewDelegate>(weakNote().lock()));
    // Last, so that when shown it covers the whole row, the left button included.
    content.addSubview(recorder);
    recorderView_ = recorder;
}

// The list shares the text view's frame, so nothing is built without that view. Its height is only
// known once it has been filled, and so the cell is made after the list.
void HVNoteViewController::loadAnnotationsCell() {
    auto text = textView();
    if (!text)
        return;
    gfx::Rect frame = text->frame();
    // The list starts with unlimited height, so that all annotations can be laid out before their
    // height is measured.
    auto list = std::make_shared<JqTagList>(
        gfx::Rect{frame.x(), frame.y(), frame.width(), std::numeric_limits<double>::max()});
    list->setTagDelegate(std::static_pointer_cast<JqTagListDelegate>(weakNote().lock()));
    // Has to be set before the refresh, which fills the list through this member. annotationsCell_
    // is still null at that point, so the refresh stops before the part that resizes the row.
    annotationsList_ = list;
    refreshAnnotations();
    // At least as high as the text row: annotations that need 70 get 90, and those that need 140
    // get 140.
    double height = std::max(list->fittedSize().height, textCell_->height());
    list->setFrame({frame.x(), frame.y(), frame.width(), height});
    auto cell = makeCell(height, "marker", &HVNoteViewController::goToAbstract);
    if (auto strip = cell->scrollView())
        strip->setHidden(true);
    cells_.push_back(cell);
    annotationsCell_ = cell;
    cell->contentView().addSubview(list);
}

// Shows the hint only if rating, text and all three file rows hold nothing; a row that was not
// built counts as holding nothing. Annotations are not looked at.
void HVNoteViewController::addEmptyViewIfNeeded() {
    auto stripHidden = [](const std::shared_ptr<HVNoteTableViewCell>& cell) {
        return !cell || !cell->scrollView() || cell->scrollView()->isHidden();
    };
    auto rating = ratingView();
    auto text = textView();
    bool empty = (!ratingCell_ || !rating || rating->isHidden()) && (!text || text->isHidden()) &&
                 stripHidden(soundsCell_) && stripHidden(photosCell_) && stripHidden(videosCell_);
    auto table = tableView();
    if (!empty || !table)
        return;
    // The hint covers the height of these cells together. Text, sounds and photos at the standard
    // 90 make it 270 high.
    double height = 0;
    for (const auto* cell : {&ratingCell_, &textCell_, &soundsCell_, &photosCell_, &videosCell_})
        if (*cell)
            height += (*cell)->height();
    auto view = HVNoteEmptyView::make(
        {HVNoteTableViewCell::ColumnWidth, 0, table->bounds().width() - HVNoteTableViewCell::ColumnWidth, height});
    view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleBottomMargin);
    table->addSubview(view);
    emptyView_ = view;
}

// MARK: Rows

void HVNoteViewController::toggleRowAtIndex(int index, bool hidden) {
    // The index names a kind of row, not a position in cells_, so it stays right when some rows
    // are left out. For a file row the strip is shown or hidden, for the others the control
    // itself. An unknown index changes no row.
    auto strip = [](const std::shared_ptr<HVNoteTableViewCell>& cell) {
        return cell ? cell->scrollView() : nullptr;
    };
    ui::ViewPtr view;
    switch (index) {
    case RatingRow:
        view = ratingView();
        break;
    case TextRow:
        view = textView();
        break;
    case SoundsRow:
        view = strip(soundsCell_);
        break;
    case PhotosRow:
        view = strip(photosCell_);
        break;
    case VideosRow:
        view = strip(videosCell_);
        break;
    default:
        break;
    }
    if (view)
        view->setHidden(hidden);
    // Once the visitor starts anything, the empty view goes, and it does not come back.
    if (auto empty = emptyView())
        empty->removeFromSuperview();
}

void HVNoteViewController::showRating() {
    toggleRowAtIndex(RatingRow, false);
}

// The text view is brought out before it is asked to take the keyboard, since it is hidden as long
// as the note has no text.
void HVNoteViewController::focusTextView() {
    toggleRowAtIndex(TextRow, false);
    if (auto text = textView())
        text->becomeFirstResponder();
}

// The stored rating becomes null and not 0, so that the next opening of the note finds no rating
// and hides the stars. The 0 given to the view only clears what it draws.
void HVNoteViewController::deleteRating() {
    note_->setRating(fnd::Value());
    if (auto rating = ratingView())
        rating->setRating(0);
    // Hidden by hand, because setEditing passes over the button of a hidden control and would
    // leave this one standing when edit mode ends.
    deleteRatingCellButton_->setHidden(true);
    toggleRowAtIndex(RatingRow, true);
}

// Follows the same steps as deleteRating: null in the note, an empty control, then the button
// hidden before the row, since setEditing would not reach it afterwards.
void HVNoteViewController::deleteText() {
    note_->setText(fnd::Value());
    if (auto text = textView())
        text->setText("");
    deleteTextCellButton_->setHidden(true);
    toggleRowAtIndex(TextRow, true);
}

void HVNoteViewController::soundCellAddButtonTapped() {
    toggleRowAtIndex(SoundsRow, false);
    auto& session = device::AudioSession::shared();
    // Where permission cannot be asked for, recording starts at once.
    if (!session.offersRecordPermissionRequest()) {
        recordSound();
        return;
    }
    // The answer comes on another thread; it is handled here, on the main one.
    std::weak_ptr<HVNoteViewController> weak = weakNote();
    // The pointer is passed on weakly through both steps, so a screen closed before the answer
    // arrives is neither kept alive nor called.
    session.requestRecordPermission([weak](bool granted) {
        fnd::RunLoop::main().post([weak, granted] {
            if (auto screen = weak.lock())
                screen->handleRecordPermission(granted);
        });
    });
}

// A refusal shows a warning and starts no recording; with permission the path is the same as where
// none has to be asked for.
void HVNoteViewController::handleRecordPermission(bool granted) {
    if (granted) {
        recordSound();
        return;
    }
    ui::AlertView::make(fnd::localizedString("global_warning"), fnd::localizedString("warn_record_permission"),
                        fnd::localizedString("global_ok"))
        ->show();
}

// The folder is that of the current event and stays empty without a configuration. The name is
// made from the note's id and the extension, so the same call serves sounds, photos and the
// thumbnails of videos.
std::string HVNoteViewController::pathForNoteFileWithExtension(const std::string& extension) const {
    std::string folder;
    if (auto config = services()->config())
        folder = config->documentPathForEventId(services()->eventId());
    return HVNoteFile::pathForObjectId(folder, noteId_, extension);
}

// Turns the row over to the recorder first and creates the sound only when the turn has ended. The
// recorder view and the context are fetched again at that point, as either may have gone in the
// meantime.
void HVNoteViewController::recordSound() {
    auto recorder = recorderView();
    if (!recorder || !soundsCell_)
        return;
    toggleRowAtIndex(SoundsRow, false);
    std::weak_ptr<HVNoteViewController> weak = weakNote();
    flipSoundsCellWithAnimationOptions(ui::View::AnimationOptions::TransitionFlipFromRight, [weak] {
        auto screen = weak.lock();
        if (!screen)
            return;
        auto recorder = screen->recorderView();
        auto context = screen->mainContext();
        if (!context || !recorder) {
            screen->toggleRowAtIndex(SoundsRow, true);
            return;
        }
        // There is no going to another sound during a recording; playSound enables both buttons
        // again.
        recorder->previousButton()->setEnabled(false);
        recorder->nextButton()->setEnabled(false);
        // The record exists and belongs to the note before its file does. didFinishRecordingSound
        // takes it out again if no file was written.
        auto sound = HVNoteSound::insertInManagedObjectContext(*context);
        sound->setNote(screen->note_);
        sound->setPath(fnd::Value(screen->pathForNoteFileWithExtension("caf")));
        sound->setDate(fnd::Value(fnd::Clock::current()->date()));
        recorder->recordSound(sound);
    });
}

// Each call swaps the recorder between hidden and shown, so a caller that wants it in a given
// state has to check first, as playSound does. The completion may be empty.
void HVNoteViewController::flipSoundsCellWithAnimationOptions(unsigned options, std::function<void()> completion) {
    if (!soundsCell_)
        return;
    // The content view is what turns, so the left button, the strip and the recorder that covers
    // them move as one.
    auto content = std::static_pointer_cast<ui::View>(soundsCell_->contentView().shared_from_this());
    std::weak_ptr<HVAudioRecorderView> weakRecorder = recorderView_;
    ui::View::transition(content, 0.33, options, [weakRecorder] {
        if (auto recorder = weakRecorder.lock())
            recorder->setHidden(!recorder->isHidden());
    }, [completion = std::move(completion)](bool) {
        if (completion)
            completion();
    });
}

void HVNoteViewController::didFinishRecordingSound(HVAudioRecorderView&, const std::shared_ptr<HVNoteSound>& sound) {
    std::error_code error;
    // The file on disk decides: if it exists, the sound is counted and gets a tile, otherwise its
    // record leaves the note. Without a sound nothing happens.
    if (sound && std::filesystem::exists(sound->path(), error)) {
        addStatCode("NOTEA", noteStatData());
        if (soundsCell_)
            soundsCell_->addFile(sound);
    } else if (sound) {
        note_->removeSoundsObject(sound);
    }
}

// Turns the row back from the recorder to the tiles, in the opposite direction; nothing has to
// follow, so no completion is passed.
void HVNoteViewController::didTapFlipButton(HVAudioRecorderView&, ui::Button&) {
    flipSoundsCellWithAnimationOptions(ui::View::AnimationOptions::TransitionFlipFromLeft);
}

// Playing waits for the recorder to be in view. The work is put in a function so that it can run
// either after the turn or at once.
void HVNoteViewController::playSound(const std::shared_ptr<HVNoteSound>& sound) {
    auto recorder = recorderView();
    if (!recorder || !sound)
        return;
    std::weak_ptr<HVNoteViewController> weak = weakNote();
    auto play = [weak, sound] {
        auto screen = weak.lock();
        auto recorder = screen ? screen->recorderView() : nullptr;
        if (!recorder)
            return;
        recorder->previousButton()->setEnabled(true);
        recorder->nextButton()->setEnabled(true);
        recorder->progressSlider()->setValue(0);
        const auto& sounds = recorder->sounds();
        // Looks for the very same object in the recorder's own list. A sound that is not in it
        // plays nothing.
        auto at = std::find(sounds.begin(), sounds.end(), sound);
        if (at != sounds.end())
            recorder->playSoundAtIndex(std::size_t(at - sounds.begin()));
    };
    // Flipping a recorder that is already in view would hide it, so in that case the sound starts
    // directly.
    if (recorder->isHidden())
        flipSoundsCellWithAnimationOptions(ui::View::AnimationOptions::TransitionFlipFromRight, play);
    else
        play();
}

// The type of the file picks the way to open it: a sound plays inside its row, while a photo or a
// video opens another screen. A file of another type is ignored.
void HVNoteViewController::didSelectFile(HVNoteTableViewCell&, const std::shared_ptr<HVNoteFile>& file) {
    if (auto sound = std::dynamic_pointer_cast<HVNoteSound>(file))
        playSound(sound);
    else if (auto picture = std::dynamic_pointer_cast<HVNotePicture>(file))
        openPhoto(picture);
    else if (auto video = std::dynamic_pointer_cast<HVNoteVideo>(file))
        playVideo(video);
}

// Called before the tile shrinks. It only takes the file out of the matching relationship of the
// note; the cell removes the file from its own list after the animation.
void HVNoteViewController::willRemoveFile(HVNoteTableViewCell&, const std::shared_ptr<HVNoteFile>& file) {
    if (auto sound = std::dynamic_pointer_cast<HVNoteSound>(file))
        note_->removeSoundsObject(sound);
    else if (auto picture = std::dynamic_pointer_cast<HVNotePicture>(file))
        note_->removePhotosObject(picture);
    else if (auto video = std::dynamic_pointer_cast<HVNoteVideo>(file))
        note_->removeVideosObject(video);
}

// Attachments whose files are gone are dropped from the note; the next save of the main context keeps it.
void HVNoteViewController::removeVanishedFiles() {
    // Called from the destructor, where a screen that was never given a note has nothing to tidy.
    if (!note_)
        return;
    // An object that is not a note file counts as not missing and so stays in the note.
    auto missing = [](const std::shared_ptr<store::Object>& file) {
        auto noteFile = std::dynamic_pointer_cast<HVNoteFile>(file);
        std::error_code error;
        return noteFile && !std::filesystem::exists(noteFile->path(), error);
    };
    // The missing files are gathered first and removed in one call, so the relationship is not
    // changed while it is being walked. Photos and videos go the same way.
    std::vector<std::shared_ptr<HVNoteSound>> sounds;
    for (const auto& file : note_->toMany("sounds"))
        if (missing(file))
            sounds.push_back(std::static_pointer_cast<HVNoteSound>(file));
    if (!sounds.empty())
        note_->removeSounds(sounds);
    std::vector<std::shared_ptr<HVNotePicture>> photos;
    for (const auto& file : note_->toMany("photos"))
        if (missing(file))
            photos.push_back(std::static_pointer_cast<HVNotePicture>(file));
    if (!photos.empty())
        note_->removePhotos(photos);
    // A library video that was deleted (or no longer plays).
    std::vector<std::shared_ptr<HVNoteVideo>> videos;
    for (const auto& file : note_->toMany("videos"))
        if (auto video = std::dynamic_pointer_cast<HVNoteVideo>(file); video && !device::VideoAsset::isPlayable(video->path()))
            videos.push_back(video);
    if (!videos.empty())
        note_->removeVideos(videos);
}

// Shows the row, then the picker, whose answer goes to savePhoto. The callback holds the screen
// weakly but dismisses the picker even when the screen has gone.
void HVNoteViewController::pickPhoto() {
    toggleRowAtIndex(PhotosRow, false);
    std::weak_ptr<HVNoteViewController> weak = weakNote();
    auto picker = ui::PhotoPickerController::make([weak](ui::PhotoPickerController& picker, const ui::PickedPhoto* photo) {
        auto screen = weak.lock();
        gfx::ImagePtr image;
        // The edited picture is taken only if the picker allows editing and there is one;
        // otherwise the original is used. With no photo the image stays null, which savePhoto
        // turns away.
        if (photo)
            image = picker.allowsEditing() && photo->editedImage ? photo->editedImage : photo->originalImage;
        if (screen)
            screen->savePhoto(image);
        // The picker is dismissed before photoPicker_ lets go of it, because that may be the last
        // pointer to the object in use here.
        picker.dismissViewController(true);
        if (screen)
            screen->photoPicker_.reset();
    });
    photoPicker_ = picker;
    picker->setCropSize(ui::Screen::main().bounds().size);
    // The picker is anchored to the camera button, in the coordinates of the main view. Without a
    // photo row the rectangle stays empty.
    gfx::Rect from;
    if (auto left = photosCell_ ? photosCell_->leftButton() : nullptr)
        from = left->convertRectTo(left->bounds(), mainView() ? mainView().get() : nullptr);
    if (auto navigation = navController())
        picker->presentFromRect(from, *navigation, true);
    else
        picker->presentFromRect(from, *this, true);
}

namespace {

// Writes the bytes whole or not at all.
bool writeAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // An image that could not be encoded gives no bytes and counts as a failure, so no empty file
    // is left behind.
    return !bytes.empty() &&
           fnd::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace

// Writes the photo, then its thumbnail, and only then creates the record, so that no record points
// to a file that could not be written. A missing image or context ends it before anything is
// written.
void HVNoteViewController::savePhoto(const std::shared_ptr<gfx::Image>& image) {
    auto context = note_ ? note_->context() : nullptr;
    if (!image || !context)
        return;
    std::string path = pathForNoteFileWithExtension("jpg");
    std::string thumbnail = HVNoteFile::thumbnailPath(path, "jpg");
    if (!writeAtomically(path, image->jpegData(1.0)))
        return;
    auto small = gfx::resizedToFill(image, {82, 82});
    // The photo written before stays on disk without a record.
    if (!small || !writeAtomically(thumbnail, small->jpegData(1.0)))
        return;
    addStatCode("NOTEI", noteStatData());
    auto picture = HVNotePicture::insertInManagedObjectContext(*context);
    picture->setPath(fnd::Value(path));
    picture->setThumbnail(fnd::Value(thumbnail));
    picture->setDate(fnd::Value(fnd::Clock::current()->date()));
    note_->addPhotosObject(picture);
    // The tile goes into the cell's list before the table reloads the row. Without a photo row the
    // picture is still added to the note.
    if (photosCell_) {
        photosCell_->addFile(picture);
        reloadRowOfCell(photosCell_);
    }
}

void HVNoteViewController::pickVideo() {
    toggleRowAtIndex(VideosRow, false);
    if (!ui::VideoPickerController::isLibraryAvailable())
        return;
    std::weak_ptr<HVNoteViewController> weak = weakNote();
    // The callback passes the picker along, because didPickVideo decides whether it closes.
    auto picker = ui::VideoPickerController::make([weak](ui::VideoPickerController& picker, const std::string& address) {
        if (auto screen = weak.lock())
            screen->didPickVideo(picker, address);
    });
    if (auto navigation = navController())
        navigation->presentViewController(picker, true);
    else
        presentViewController(picker, true);
}

// Stores the address the picker gave as the video's path. Only the thumbnail is written to the
// note's folder, so the video itself stays in the library and can vanish from there, which
// removeVanishedFiles checks for.
void HVNoteViewController::didPickVideo(ui::VideoPickerController& picker, const std::string& address) {
    auto context = note_ ? note_->context() : nullptr;
    if (address.empty() || !context)
        return;
    // The "mov" path serves only to derive the thumbnail's name; no video is written to it.
    std::string thumbnail = HVNoteFile::thumbnailPath(pathForNoteFileWithExtension("mov"), "mov");
    std::string error;
    // Opening the video and reading its first frame share the error text, so the log line below
    // covers both. A failed opening skips the frame.
    auto asset = device::VideoAsset::open(address, &error);
    auto first = asset ? asset->imageAtTime(0, &error) : nullptr;
    // Nothing is recorded and the picker stays open.
    if (!first || !writeAtomically(thumbnail, gfx::quickPngData(*first))) {
        fnd::log("No thumbnail for the video {}: {}", address, error);
        return;
    }
    addStatCode("NOTEV", noteStatData());
    auto video = HVNoteVideo::insertInManagedObjectContext(*context);
    video->setPath(fnd::Value(address));
    video->setThumbnail(fnd::Value(thumbnail));
    video->setDate(fnd::Value(fnd::Clock::current()->date()));
    note_->addVideosObject(video);
    if (videosCell_) {
        videosCell_->addFile(video);
        reloadRowOfCell(videosCell_);
    }
    // Reached only when everything has been recorded; the failures above return before it.
    picker.dismissViewController(true);
}

void HVNoteViewController::playVideo(const std::shared_ptr<HVNoteVideo>& video) {
    if (!video)
        return;
    auto player = std::make_shared<ui::MoviePlayerViewController>(video->path());
    if (auto navigation = navController())
        navigation->presentViewController(player, true);
    else
        presentViewController(player, true);
}

// Opens all photos of the row in a pager, with the tapped one in front. The pager works on media
// objects, so each photo is given one that carries its path.
void HVNoteViewController::openPhoto(const std::shared_ptr<HVNotePicture>& photo) {
    if (!photosCell_ || !photo)
        return;
    // Pages of a context with no store: nothing here is ever saved.
    auto context = store::Context::create(store::Coordinator::create(eventModel()));
    std::vector<std::shared_ptr<HVMedium>> media;
    std::size_t index = 0;
    // The cell's list is used and not the note's relationship, so that paging follows the order of
    // the tiles. A tap on the third tile gives index 2.
    const auto& files = photosCell_->files();
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto medium = HVMedium::insertInManagedObjectContext(*context);
        medium->setPath(files[i]->path());
        medium->setType("picture");
        media.push_back(medium);
        if (files[i] == photo)
            index = i;
    }
    // Kept by the screen so that the context outlives this call while the pager shows its media.
    temporaryContext_ = context;
    auto pager = std::make_shared<HVMediaPicturesViewController>();
    pager->setType(HVMediaPicturesViewControllerType::Local);
    pager->setModule(module());
    pager->setMedia(std::move(media));
    pager->setMediumIndex(index);
    pager->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    pager->setTitle(noteName_);
    auto modal = HVModalNavigationController::make(pager);
    if (auto navigation = navController())
        navigation->presentViewController(modal, true);
    else
        presentViewController(modal, true);
}

// The row is looked up by the cell itself, as its position depends on which rows were chosen. A
// cell that is not in cells_, or a missing table, means there is nothing to reload.
void HVNoteViewController::reloadRowOfCell(const std::shared_ptr<HVNoteTableViewCell>& cell) {
    auto table = tableView();
    auto row = std::find(cells_.begin(), cells_.end(), cell);
    if (table && row != cells_.end())
        table->reloadRowsAtIndexPaths({ui::IndexPath(0, int(row - cells_.begin()))}, ui::TableViewRowAnimation::None);
}

void HVNoteViewController::ratingChanged(unsigned rating) {
    addStatCode("NOTE5", noteStatData());
    // Capped before it is narrowed to 16 bits: 70000 becomes 65535, where the bare conversion
    // would give 4464.
    note_->setRatingValue(std::uint16_t(std::min(rating, 65535u)));
}

// While the visitor writes, the recognizer on the table lets handleTap end the writing.
void HVNoteViewController::textViewDidBeginEditing(ui::TextView&) {
    if (auto table = tableView())
        ui::addGestureRecognizer(*table, tapGestureRecognizer_);
}

void HVNoteViewController::textViewDidEndEditing(ui::TextView& textView) {
    std::string text = textView.text();
    // An emptied text is stored as null, so that present reports no text and sendXitiClickForNote
    // does not count a written note.
    if (text.empty()) {
        note_->setText(fnd::Value());
        return;
    }
    note_->setText(fnd::Value(text));
    if (auto table = tableView())
        ui::removeGestureRecognizer(*table, tapGestureRecognizer_.get());
    // Counted when writing ends with some text, whether or not it differs from what was there
    // before.
    addStatCode("NOTEW", noteStatData());
}

void HVNoteViewController::handleTap(ui::GestureRecognizer& recognizer) {
    auto table = tableView();
    auto text = textView();
    if (!table || !text || recognizer.state() != ui::GestureStateRecognized)
        return;
    // Only a tap outside the text view ends the writing. Hitting the text view or something inside
    // it has to leave the keyboard where it is, or the cursor could not be placed.
    auto hit = table->hitTest(recognizer.location(), nullptr);
    if (text->isFirstResponder() && hit.get() != text.get() && !(hit && hit->isDescendantOf(text.get())))
        text->resignFirstResponder();
}

// MARK: Edit mode

void HVNoteViewController::setEditing(bool editing, bool animated) {
    HVViewController::setEditing(editing, animated);
    // The annotations row is left out here because it has no tiles; its list has an edit mode of
    // its own, set just below.
    for (const auto* cell : {&ratingCell_, &textCell_, &soundsCell_, &photosCell_, &videosCell_})
        if (*cell)
            (*cell)->setEditing(editing);
    if (auto list = annotationsList())
        list->setEditing(editing);
    // Here the annotations row is included: while editing, none of the left buttons can add or
    // open anything.
    for (const auto* cell : {&ratingCell_, &textCell_, &soundsCell_, &photosCell_, &videosCell_, &annotationsCell_})
        if (*cell)
            if (auto left = (*cell)->leftButton())
                left->setEnabled(!editing);
    // A hidden control's delete button keeps its state.
    if (auto rating = ratingView(); rating && !rating->isHidden())
        deleteRatingCellButton_->setHidden(!editing);
    if (auto text = textView(); text && !text->isHidden())
        deleteTextCellButton_->setHidden(!editing);
    if (editButton_) {
        editButton_->setTitle(fnd::localizedString(editing ? "global_cancel" : "global_edit"));
        // The bar makes its buttons from its items when they are set: set them again to show the new title.
        setToolbarItems(toolbarItems());
    }
}

void HVNoteViewController::toggleEditing() {
    setEditing(!isEditing(), true);
}

// A long press calls this at each of its state changes, so edit mode is switched on and not
// toggled; toggling would switch it off again with the second call.
void HVNoteViewController::willStartEditing(HVNoteTableViewCell&, const std::vector<std::shared_ptr<HVNoteFile>>&) {
    setEditing(true, true);
}

// MARK: Annotations

void HVNoteViewController::refreshAnnotations() {
    // Reads the annotations anew, sorts them, fills the list and, once the row exists, fits its
    // height. It runs while the row is built, after a deletion and each time the screen has
    // appeared. A note without an entity has no annotations to show.
    auto entityNote = std::dynamic_pointer_cast<HVNoteEntity>(note_);
    if (!entityNote)
        return;
    annotations_ = entityNote->fieldNotes();
    // The section decides first and the location only within one priority. Priority 1 at location
    // 50 comes before priority 2 at location 3, and full ties keep the order they came in.
    std::stable_sort(annotations_.begin(), annotations_.end(), [](const auto& a, const auto& b) {
        std::int64_t pa = sectionPriority(*a), pb = sectionPriority(*b);
        if (pa != pb)
            return pa < pb;
        return a->locationValue() < b->locationValue();
    });
    auto list = annotationsList();
    if (list) {
        std::vector<JqTagItem> items(annotations_.begin(), annotations_.end());
        list->setTags(std::move(items));
        // The list is laid out at once, because its fitted height is read a few lines further down
        // and would otherwise belong to the previous annotations.
        list->setNeedsLayout();
        list->layoutIfNeeded();
    }
    // Missing during loadAnnotationsCell, which measures the list itself and creates the cell
    // afterwards.
    auto cell = annotationsCell_;
    auto text = textView();
    if (!cell || !list || !text)
        return;
    // The row never shrinks while the screen lives.
    double height = std::max({list->fittedSize().height, textCell_->height(), cell->height()});
    // With a fitted height of 70, a text row of 90 and a present height of 140, the height stays
    // 140; a list that needs 200 raises it to 200.
    gfx::Rect frame = text->frame();
    list->setFrame({frame.x(), frame.y(), frame.width(), height});
    // Has to come before the reload, since heightForRowAtIndexPath answers with the cell's height.
    cell->setHeight(height);
    auto table = tableView();
    auto row = std::find(cells_.begin(), cells_.end(), cell);
    if (table && row != cells_.end())
        table->reloadRowsAtIndexPaths({ui::IndexPath(0, int(row - cells_.begin()))}, ui::TableViewRowAnimation::None);
}

void HVNoteViewController::selectedNote(const std::shared_ptr<HVFieldNote>& annotation) {
    if (!annotation)
        return;
    // An annotation without a text has nothing to edit, so it leads straight to its place in the
    // abstract; one with a text opens the editor.
    if (!present(*annotation, "text")) {
        goToAbstractWithNote(annotation);
        return;
    }
    auto editor = std::make_shared<HVNoteEditViewController>();
    editor->setTitle(title());
    editor->setNote(annotation);
    editor->setDelegate(std::static_pointer_cast<HVNoteEditViewControllerDelegate>(weakNote().lock()));
    auto modal = HVModalNavigationController::make(editor);
    if (auto navigation = navController())
        navigation->presentViewController(modal, true);
    else
        presentViewController(modal, true);
}

void HVNoteViewController::shouldRemoveNote(const std::shared_ptr<HVFieldNote>& annotation) {
    auto context = mainContext();
    if (!context || !annotation)
        return;
    // The deletion is processed at once, so that the refresh that follows reads the annotations
    // without this one.
    context->deleteObject(annotation);
    context->processPendingChanges();
    refreshAnnotations();
}

void HVNoteViewController::willSee(HVNoteEditViewController& editor) {
    // Taken before the editor is dismissed, so the annotation does not depend on the editor still
    // being there.
    auto annotation = editor.note();
    if (auto navigation = navController())
        navigation->dismissViewController(true);
    goToAbstractWithNote(annotation);
}

// Only deletes. The list still holds the annotation until refreshAnnotations runs, which
// viewDidAppear sees to.
void HVNoteViewController::willDelete(HVNoteEditViewController& editor) {
    auto context = mainContext();
    if (context && editor.note())
        context->deleteObject(editor.note());
}

void HVNoteViewController::didValidateText(HVNoteEditViewController& editor, const std::string& text) {
    if (!editor.note())
        return;
    // A text that does not count as filled is stored as null, so the next tap on the annotation
    // goes to the abstract and not to the editor.
    editor.note()->setText(isNotEmpty(text) ? fnd::Value(text) : fnd::Value());
}

void HVNoteViewController::goToAbstract() {
    goToAbstractWithNote(nullptr);
}

// Goes to the reader of the note's entity, to the annotation if there is one. On a phone it
// prefers a reader next to this screen in the navigation stack and pushes a new one only if
// neither neighbour shows this entity.
void HVNoteViewController::goToAbstractWithNote(const std::shared_ptr<HVFieldNote>& annotation) {
    auto entityNote = std::dynamic_pointer_cast<HVNoteEntity>(note_);
    auto entity = entityNote ? entityNote->entityObject() : nullptr;
    if (!entity)
        return;
    auto navigation = navController();
    auto pushNew = [&] {
        auto reader = HVScreenRegistry::shared()->make<HVAbstractReaderSlot>(entity);
        // The cast gives null both for a missing reader and for one that cannot focus on
        // annotations; the second kind is still pushed.
        if (auto* focus = dynamic_cast<HVAbstractReader*>(reader.get()))
            focus->setFieldNoteToFocus(annotation);
        if (reader && navigation)
            navigation->pushViewController(reader, true);
    };
    // On a Pad, or without a navigation controller, the neighbours in the stack are not
    // considered.
    if (ui::Screen::main().device().idiom == ui::Idiom::Pad || !navigation) {
        pushNew();
        return;
    }
    const auto& stack = navigation->viewControllers();
    auto self = std::find_if(stack.begin(), stack.end(), [this](const auto& s) { return s.get() == this; });
    if (self == stack.end()) {
        pushNew();
        return;
    }
    // Copies of the pointers are taken, because popping changes the stack that the iterator points
    // into. At either end of the stack the neighbour is null, and the casts below pass that on.
    auto below = self != stack.begin() ? *(self - 1) : nullptr;
    auto above = self + 1 != stack.end() ? *(self + 1) : nullptr;
    auto* belowReader = dynamic_cast<HVAbstractReader*>(below.get());
    auto* aboveReader = dynamic_cast<HVAbstractReader*>(above.get());
    // In a stack of list, reader and this screen, the reader already shows the entity, so going
    // back is enough. The annotation is handed over before the pop, so that the reader has it when
    // it comes into view.
    if (belowReader && belowReader->abstractEntity() == entity) {
        belowReader->setFieldNoteToFocus(annotation);
        navigation->popToViewController(below.get(), true);
    } else if (aboveReader && aboveReader->abstractEntity() == entity) {
        // The reader already lies above this screen, so nothing is pushed; without an annotation
        // there is nothing to do.
        if (annotation)
            aboveReader->goToNote(annotation);
    } else {
        pushNew();
    }
}

// MARK: Analytics

void HVNoteViewController::sendXitiClickForNote() {
    // Sends up to three clicks, one each for text, sounds and rating; photos and videos are not
    // reported. A note without a name sends nothing.
    if (noteName_.empty() || !note_)
        return;
    auto subsite = analytics.xitiSubsite;
    if (present(*note_, "text"))
        services()->sendClick(noteName_, 3, subsite, {"Bookmark", "Note_ecrite"});
    if (note_->toManyCount("sounds") > 0)
        services()->sendClick(noteName_, 3, subsite, {"Bookmark", "Note_audio"});
    if (present(*note_, "rating"))
        services()->sendClick(noteName_, 3, subsite, {"Bookmark", "Note_5"});
}

// MARK: Life cycle

void HVNoteViewController::viewWillAppear(bool animated) {
    // Shows the toolbar with the edit button and makes it translucent. viewWillDisappear undoes
    // both, as the toolbar belongs to the navigation controller and is shared with its other
    // screens.
    HVViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        navigation->setToolbarHidden(false, animated);
        navigation->toolbar().setTranslucent(true);
    }
}

void HVNoteViewController::viewDidAppear(bool animated) {
    HVViewController::viewDidAppear(animated);
    // The annotations may have changed while a reader or the editor was in front, so they are read
    // again each time.
    refreshAnnotations();
}

void HVNoteViewController::viewWillDisappear(bool animated) {
    HVViewController::viewWillDisappear(animated);
    // Sent each time the screen goes from view, not once per note, with whatever the note holds at
    // that moment.
    sendXitiClickForNote();
    if (auto* navigation = navigationController()) {
        navigation->setToolbarHidden(true, animated);
        navigation->toolbar().setTranslucent(false);
    }
}

void HVNoteViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    // Starts from the insets recorded when the table was made, not from those it has now.
    if (auto table = tableView())
        updateInsetsWithScrollView(*this, *table, tableViewInsets_);
}

// MARK: Table

int HVNoteViewController::numberOfRowsInSection(ui::TableView&, int) {
    return int(cells_.size());
}

// The table gets the cells built in viewDidLoad, the same object for a row each time. They hold
// state such as the text being written or a recorder in view, so they are not interchangeable like
// reused cells.
std::shared_ptr<ui::TableViewCell> HVNoteViewController::cellForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    auto cell = cellForRow(std::size_t(path.row));
    if (cell)
        cell->setBackgroundColor(gfx::Color::clear());
    return cell;
}

// A row without a cell has no height. The annotations cell is the one whose height changes later,
// through refreshAnnotations.
std::optional<double> HVNoteViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    auto cell = cellForRow(std::size_t(path.row));
    return cell ? cell->height() : 0.0;
}

std::optional<double> HVNoteViewController::heightForFooterInSection(ui::TableView&, int) {
    return 0.01;
}

ui::ViewPtr HVNoteViewController::viewForFooterInSection(ui::TableView&, int) {
    return std::make_shared<ui::View>(gfx::Rect{0, 0, 0, 0.01});
}

// The setters run before anyone can load the view; viewDidLoad builds the rows from the note and
// gives up without one. The returned pointer also provides the shared ownership that weakNote
// needs.
std::shared_ptr<HVNoteViewController> noteViewControllerWithNote(std::shared_ptr<HVModule> module,
                                                                 std::shared_ptr<HVNote> note,
                                                                 std::string noteName, std::string noteId) {
    auto screen = std::make_shared<HVNoteViewController>();
    screen->setModule(std::move(module));
    screen->setNote(std::move(note));
    screen->setNoteName(std::move(noteName));
    screen->setNoteId(std::move(noteId));
    return screen;
}
