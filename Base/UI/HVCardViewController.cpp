/*
 * Drives the card of one store object: a header, a table of sections, and options for the note,
 * sharing and the visit plan. setItem stores the object and watches its "visit" relation;
 * viewDidLoad then builds the options, the visit row and the table, so the item has to be set
 * before the view loads for the note and visit entries to appear. The table callbacks all read
 * sections_, which visitIndexPath_ points into. Taps go to the shared detail-row handling, to the
 * picture pager or back to the card.
 */
#include "Base/UI/HVCardViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMedium.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/UI/HVDetailRowSelection.h"
#include "Base/UI/HVGridView.h"
#include "Base/UI/HVHeaderView.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVPicturePagerOpener.h"
#include "Base/UI/HVTableViewCell.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Base/UI/TableViewCellHeight.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/Model.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <algorithm>
#include <cmath>

namespace {

// The light grey of the visit row's picture.
const gfx::Color visitPictureGrey = gfx::Color::grey(2.0 / 3);

// A picture button is 66 points wide, and the 70-point cell adds the 4-point spacing that
// makePicturesCell gives the grid. picturesRowHeight counts with the cell, so the three values
// have to change together.
constexpr double pictureSize = 66;
constexpr double pictureCell = 70;

} // namespace

HVCardViewController::HVCardViewController() {
    // The same font draws the detail cells and measures them in heightForRowAtIndexPath; with two
    // different fonts the row heights would not fit the text.
    font_ = gfx::Font::named("HelveticaNeue", 12).value_or(gfx::Font::system(12));
    placeholder_ = placeholderWithsize({64, 64}, gfx::Color::clear());
    if (auto running = event()) {
        // A "visit" module of another class leaves the member null, and viewDidLoad then adds
        // neither the visit row nor its option.
        visitModule_ = std::dynamic_pointer_cast<HVVisitModule>(running->moduleWithName("visit"));
        if (visitModule_)
            visit_ = visitModule_->visit();
    }
}

HVCardViewController::~HVCardViewController() {
    // The main view can outlive the card, so the observer is taken off when there was one.
    if (auto view = mainView(); view && frameObserver_)
        view->removeFrameObserver(frameObserver_);
}

void HVCardViewController::installHeader(std::string iconURL, std::optional<std::string> title,
                                         std::optional<std::string> subtitle) {
    auto main = mainView();
    auto table = tableView();
    // Without a main view and a table nothing is stored or shown, so this has to come after they
    // exist.
    if (!main || !table)
        return;
    headerIconURL_ = std::move(iconURL);
    headerTitle_ = std::move(title);
    headerSubtitle_ = std::move(subtitle);
    // Registered at most once, however often the header is installed. The binding is weak, so the
    // observer does not keep the card alive.
    if (!frameObserver_) {
        frameObserver_ = main->addFrameObserver(fnd::bindWeak(
            this, [](HVCardViewController& self, HVMainView&) { self.mainViewFrameDidChange(); }));
    }
    if (headerView())
        return;
    double height = HVHeaderView::heightConstrainedToWidth(main->bounds().width(), headerIconURL_, "", headerTitle_,
                                                           headerSubtitle_);
    auto header = std::make_shared<HVHeaderView>(ui::Rect{0, 0, main->contentView()->bounds().width(), height},
                                                 design(), headerIconURL_, "", headerTitle_, headerSubtitle_);
    table->setTableHeaderView(header);
    headerView_ = header;
}

void HVCardViewController::mainViewFrameDidChange() {
    // Only on a pad is the header measured again for a new width, from the address and texts that
    // installHeader kept.
    if (ui::Screen::main().idiom() != ui::Idiom::Pad)
        return;
    auto header = headerView();
    auto main = mainView();
    auto table = tableView();
    if (!header || !main || !table)
        return;
    double height = HVHeaderView::heightConstrainedToWidth(main->bounds().width(), headerIconURL_, "", headerTitle_,
                                                           headerSubtitle_);
    header->setFrame({0, 0, main->contentView()->bounds().width(), height});
    // Set again after its frame, so that the table places its rows below the new height.
    table->setTableHeaderView(header);
}

// The running event decides this, and without an event the answer is false. In a kiosk viewDidLoad
// leaves out the note, sharing and visit options and the top section.
bool HVCardViewController::isKiosk() const {
    auto running = event();
    return running && running->borneValue();
}

// Tells whether the item's entity defines the key as an attribute or a relation, not whether a
// value is set. It is asked before a key is read, because the same card code serves entities with
// different keys.
bool HVCardViewController::itemAnswers(std::string_view key) const {
    if (!item_)
        return false;
    const auto& entity = item_->entity();
    return entity.attributeIndex(key) >= 0 || entity.relationship(key) != nullptr;
}

// Gives the item as the context knows it now, or null once it is deleted. Actions that may run
// after a wait, such as the toggle and the note, use this and not item_.
std::shared_ptr<store::Object> HVCardViewController::currentItem() const {
    if (!item_)
        return nullptr;
    auto context = services()->managedObjectContext();
    if (!context || item_->isDeleted())
        return nullptr;
    auto found = context->existingObjectWithID(item_->objectID());
    return found && !found->isDeleted() ? found : nullptr;
}

void HVCardViewController::setItem(std::shared_ptr<store::Object> item) {
    // Setting the same item again keeps the running observation.
    if (item == item_)
        return;
    // Dropped before the item changes, so that the former item can no longer update this card's
    // button.
    itemObservation_.reset();
    item_ = std::move(item);
    if (!item_)
        return;
    // Watching the relation keeps the option and the row right wherever the plan is changed, not
    // only from this card.
    itemObservation_ = item_->observe(
        "visit", store::Object::ChangeObserver(fnd::bindWeak(
                     this, [](HVCardViewController& self, store::Object&, const std::string& key,
                              store::KeyChange change) { self.itemDidChangeValue(key, change); })));
}

void HVCardViewController::itemDidChangeValue(const std::string& key, store::KeyChange change) {
    if (key == "visit" && change == store::KeyChange::Setting)
        updateVisitButton();
}

// MARK: Loading

void HVCardViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto self = fnd::sharedSelf(this);
    if (!isKiosk()) {
        // The note needs an entity with a "note" key, while sharing works for any item; a flag can
        // switch off each of them.
        if (!noteDisabled_ && itemAnswers("note"))
            options.addCustomOption(fnd::localizedString("global_take_note"), imageNamed("compose"),
                                     HVOptionAction::bind(self, &HVCardViewController::noteClicked));
        if (!sharingDisabled_)
            options.addCustomOption(fnd::localizedString("global_share"), imageNamed("share"),
                                     HVOptionAction::bind(self, &HVCardViewController::share));
        // Added even when the visit row is not, so the section can be empty.
        topSection_ = std::make_shared<HVTableViewSection>();
        sections_.push_back(topSection_);
        if (visitModule_ && visitModule_->activated() && itemAnswers("visit")) {
            auto row = std::make_shared<HVTableViewRow>();
            // The card owns the row through sections_, so a strong reference in the row's block
            // would form a cycle and keep the card alive.
            std::weak_ptr<HVCardViewController> weak = self;
            row->setBlock([weak]() -> std::shared_ptr<ui::ViewController> {
                if (auto card = weak.lock())
                    card->visitClickedFromTableView();
                // There is no screen to open: the tap toggles the plan in place.
                return nullptr;
            });
            topSection_->rows.push_back(row);
            // The position of the row just added: with one section and one row it is section 0,
            // row 0. A section or row inserted before it later would make the stored path point
            // elsewhere.
            visitIndexPath_ = ui::IndexPath(static_cast<int>(sections_.size() - 1),
                                            static_cast<int>(topSection_->rows.size() - 1));
            // Starts without a title or an icon; updateVisitButton below fills them in for the
            // option and the row together, so it has to run after both are stored.
            visitOption_ =
                options.addCustomOption("", nullptr, HVOptionAction::bind(self, &HVCardViewController::visitClicked));
            visitOption_->setExecutionOption(HVOptionExecution::ExecuteAndStayOpen);
            updateVisitButton();
        }
    }
    // A table that is already there is kept, and its data source and delegate are then not set
    // here.
    if (!tableView()) {
        auto content = mainView()->contentView();
        auto table = std::make_shared<ui::TableView>(
            ui::Rect{0, 0, content->bounds().width(), content->bounds().height()}, ui::TableViewStyle::Grouped);
        table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        table->setBackgroundColor(gfx::Color::clear());
        table->setBackgroundView(nullptr);
        // These pointers share the card's own reference count and only point at its data source
        // side, and in the next line at its delegate side.
        table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, this));
        table->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, this));
        content->addSubview(table);
        tableView_ = table;
        // The first insets are kept as the base for viewDidLayoutSubviews, so that each layout
        // starts from them and not from insets it has already adjusted.
        tableViewInsets_ = table->contentInset();
    }
}

void HVCardViewController::viewWillAppear(bool animated) {
    HVViewController::viewWillAppear(animated);
    // The table is loaded at the first appearance, after sections added since viewDidLoad are in
    // place. Later appearances, such as the return from a pushed screen, do not reload it.
    if (tableLoaded_)
        return;
    tableLoaded_ = true;
    if (auto table = tableView())
        table->reloadData();
}

void HVCardViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    if (auto table = tableView())
        updateInsetsWithScrollView(*this, *table, tableViewInsets_);
}

// MARK: Table

std::shared_ptr<HVTableViewRow> HVCardViewController::rowAtIndexPath(ui::IndexPath path) const {
    return rowAt(sections_, path);
}

int HVCardViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int>(sections_.size());
}

int HVCardViewController::numberOfRowsInSection(ui::TableView&, int section) {
    const HVTableViewSection* shown = sectionAt(sections_, section);
    // No section at that index counts as no rows.
    return shown ? static_cast<int>(shown->rows.size()) : 0;
}

std::string HVCardViewController::titleForHeaderInSection(ui::TableView&, int section) {
    const HVTableViewSection* shown = sectionAt(sections_, section);
    return shown ? shown->title : std::string();
}

void HVCardViewController::willDisplayHeaderView(ui::TableView&, ui::View& view, int) {
    // The header is told by its class name. The design only switches the fixed grey on; none of
    // its own colours is used here.
    if (view.className() == "TableHeaderFooterView" && design())
        view.setBackgroundColor(color("e5e5e5"));
}

std::shared_ptr<ui::TableViewCell> HVCardViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                              ui::IndexPath path) {
    const HVTableViewSection* section = sectionAt(sections_, path.section);
    bool pictures = section && section->type == HVTableViewSectionTypePictures;
    // Picture cells hold a grid of buttons and detail cells do not, so each kind has its own reuse
    // identifier and the table never hands out one for the other.
    std::string identifier = cardClassName() + (pictures ? "pictures" : "");
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell && pictures) {
        cell = makePicturesCell(table, path, identifier);
    } else if (!cell) {
        // Made with the font that the row height is measured in.
        cell = makeDetailCell(identifier, font_);
        cell->setBackgroundView(std::make_shared<ui::ImageView>());
    }
    configureCell(table, *cell, path);
    return cell;
}

std::shared_ptr<ui::TableViewCell> HVCardViewController::makePicturesCell(ui::TableView&, ui::IndexPath path,
                                                                         const std::string& identifier) {
    auto cell = std::make_shared<HVTableViewCell>(ui::TableViewCellStyle::Default, identifier);
    cell->setBackgroundView(std::make_shared<ui::ImageView>());
    // The title of a picture row is a list of addresses, not a text to read, so both labels stay
    // hidden.
    cell->textLabel().setHidden(true);
    if (auto detail = cell->detailTextLabel())
        detail->setHidden(true);
    cell->setBackgroundColor(gfx::Color::white());
    auto grid = std::make_shared<HVGridView>(cell->contentView().bounds());
    grid->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    grid->layoutFromTop = true;
    grid->horizontalLayout = HVGridView::LayoutCenter | HVGridView::LayoutSpread;
    grid->verticalLayout = HVGridView::LayoutCenter | HVGridView::LayoutSpread;
    grid->minMargins = {4, 4};
    grid->minSpacings = {4, 4};
    cell->contentView().addSubview(grid);
    auto row = rowAtIndexPath(path);
    // Without a row the cell keeps an empty grid.
    if (!row)
        return cell;
    auto urls = componentsSeparatedBy(row->title(), ',');
    for (std::size_t i = 0; i < urls.size(); ++i) {
        auto button = ui::Button::make();
        button->setFrame({0, 0, pictureSize, pictureSize});
        // The tag is the picture's place in the address list. pictureSelected opens the pager at
        // that place, so both have to split the title in the same way.
        button->setTag(static_cast<long>(i));
        button->imageView().setContentMode(ui::ContentMode::ScaleAspectFill);
        button->setClipsToBounds(true);
        // Counted from 1 for the listener, while the tag counts from 0.
        button->setAccessibilityLabel("picture " + std::to_string(i + 1));
        // The button carries its cell's index path: the picture row it belongs to.
        button->addTarget(
            this,
            fnd::bindWeak(this, [path](HVCardViewController& self,
                                       ui::Control& sender) { self.pictureSelected(sender, path); }),
            ui::ControlEventTouchUpInside);
        grid->addGridSubView(button);
        hv_setImageWithURL(button, urls[i]);
    }
    return cell;
}

void HVCardViewController::configureCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath path) {
    if (auto row = rowAtIndexPath(path))
        configureDetailCell(cell, *row, placeholder_);
}

// Gives the height of the picture grid from the number of columns that fit. A table 320 wide with
// a margin of 10 leaves 296 points, so 4 columns; 9 pictures then take 3 lines and 3 * 70 + 5 =
// 215 points, while 8 take 2 lines and 145.
double HVCardViewController::picturesRowHeight(std::size_t count, double tableWidth, double margin) {
    auto columns = static_cast<long>(std::floor((tableWidth - 2 * margin - 4) / pictureCell));
    // The count is made signed before the subtraction, so that 0 does not wrap around to a huge
    // number. A table too narrow for a single column counts as one line and avoids the division by
    // zero.
    long lines = columns > 0 ? (static_cast<long>(count) - 1) / columns + 1 : 1;
    return static_cast<double>(lines) * pictureCell + 4 + 1;
}

std::optional<double> HVCardViewController::heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    auto row = rowAtIndexPath(path);
    if (!row)
        return std::nullopt;
    // The height goes by the row's type and the kind of cell by the section's type, so a picture
    // row needs both set to fit its grid.
    if (row->type() == HVTableViewRowTypePictures)
        return picturesRowHeight(componentsSeparatedBy(row->title(), ',').size(), table.frame().width(), cellMargin(table));
    // Width that the text cannot use: 18 points for a row with an address, 42 for one with an
    // image, 60 for one with both.
    double reserved = (row->url().empty() ? 0 : 18) + (row->image() ? 42 : 0);
    unsigned height = heightCellStyle(table, ui::TableViewCellStyle::Default, row->title(), font_, reserved);
    // A text 30 points high still gets a row of 44; one of 60 keeps its 60.
    return std::max(44.0, static_cast<double>(height));
}

void HVCardViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    auto row = rowAtIndexPath(path);
    if (!row)
        return;
    // Counted before the row acts, whatever the action then leads to.
    sendXitiClickWithRowType(row->type());
    // A mail recipient comes back through the last argument, so that the mail goes through the
    // card's own sendEmailTo, which names the card as the composer's delegate. Subject and text
    // start empty.
    didSelectDetailRow(*this, sections_, std::static_pointer_cast<ui::TableView>(table.shared_from_this()),
                       path,
                       fnd::bindWeak(this, [](HVCardViewController& self, const std::string& recipient) {
                           self.sendEmailTo(recipient, "", "");
                       }));
}

void HVCardViewController::sendXitiClickWithRowType(std::int32_t rowType) {
    if (!itemAnswers("name"))
        return;
    std::string name = item_->attributeValue("name").textOr("");
    if (name.empty())
        return;
    std::vector<std::string> categories;
    switch (rowType) {
    case HVTableViewRowTypePhone:
        categories = {"Lead", "Phone"};
        break;
    case HVTableViewRowTypeWeb:
        categories = {"Lead", "Url"};
        break;
    case HVTableViewRowTypeEmail:
        categories = {"Lead", "Mail"};
        break;
    case HVTableViewRowTypeFax:
        categories = {"Lead", "Fax"};
        break;
    case HVTableViewRowTypeFile:
        categories = {"Lead", "Document"};
        break;
    case HVTableViewRowTypeContactPhone:
        categories = {"Lead", "Contact", "Phone"};
        break;
    case HVTableViewRowTypeContactEmail:
        categories = {"Lead", "Contact", "Mail"};
        break;
    // Other row types send nothing from here; the visit toggle reports its own click in
    // sendXitiClickWithVisit.
    default:
        return;
    }
    services()->sendClick(name, 2, analytics.xitiSubsite, categories);
}

// MARK: Pictures

std::string HVCardViewController::fullSizeURLWithThumbnailURL(const std::string& thumbnail) {
    // Both are searched from the end: in "v1.2/photo" the last dot comes before the last slash and
    // so belongs to the folder, not to an extension.
    std::size_t dot = thumbnail.rfind('.');
    std::size_t slash = thumbnail.rfind('/');
    // No extension in the file name: nothing to remove the suffix before.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return thumbnail;
    // The length is counted from the start of the file name, so "img/abcd.jpg", with four
    // characters before the dot, is returned unchanged.
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A name no longer than the suffix stays whole: nothing would be left of it.
    if (dot - nameStart <= 4)
        return thumbnail;
    // The four characters before the extension are cut without a look at what they are:
    // "img/stand_abc.jpg" becomes "img/stand.jpg".
    return thumbnail.substr(0, dot - 4) + thumbnail.substr(dot);
}

void HVCardViewController::pictureSelected(ui::Control& sender, ui::IndexPath path) {
    // The path was fixed when the button was made, so the section and the row are looked up and
    // checked again before their title is read as addresses.
    const HVTableViewSection* section = sectionAt(sections_, path.section);
    if (!section || section->type != HVTableViewSectionTypePictures)
        return;
    auto row = rowAtIndexPath(path);
    if (!row || row->type() != HVTableViewRowTypePictures)
        return;
    // The pager gets all pictures of the row, each as the thumbnail's address and the full-size
    // one derived from it.
    std::vector<HVPictureAddresses> pictures;
    for (const auto& url : componentsSeparatedBy(row->title(), ','))
        pictures.push_back({url, fullSizeURLWithThumbnailURL(url)});
    // A negative tag would turn into a huge index in the unsigned type, so it counts as 0. The
    // returned context is kept in the member, which holds it beyond this call.
    managedObjectContextTmp_ =
        presentPicturePager(*this, pictures, static_cast<std::size_t>(std::max(0L, sender.tag())));
}
