/*
 * Shows one entity as a grouped table under a header with icon, background, name and subtitle,
 * followed by a strip of action buttons. The strip scrolls with the header until the header has
 * gone by, then moves into the main view and stays pinned; its current superview is the only
 * record of which state it is in. The header height, the base insets and the strip's position
 * depend on one another, so they are recomputed together after a rotation and the insets again on
 * each layout. Rows come from the base screen's sections, and their type picks the cell and the
 * way its height is measured. Taps on links inside HTML cells arrive as notifications and open a
 * modal web screen.
 */
#include "Modules/Entities/HVEntityViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVField.h"
#include "Base/UI/HVDetailRowSelection.h"
#include "Base/UI/HVHeaderView.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVTableViewCell.h"
#include "Base/UI/HVTableViewSection.h"
#include "Base/UI/HVWebViewController.h"
#include "Base/UI/TableViewCellHeight.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Entities/HVAttributedTextTableViewCell.h"
#include "Modules/Entities/HVEntityTableViewRow.h"
#include "Modules/Entities/HVWebTableViewCell.h"
#include "Modules/Entities/HVWebTableViewCellContent.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// The page put around one item of a field's array before it is shown; the item's HTML takes the
// place of %@.
constexpr const char* itemPageFormat =
    "<html><header><meta name='viewport' content='width=device-width; initial-scale=1.0; user-scalable=1;' "
    "/></header><body>%@</body></html>";

// The leading integer of a link, as a scanner reads one: spaces first, a sign, digits; anything may follow.
std::optional<long long> leadingInteger(const std::string& text) {
    // For " 12abc" the scan skips one space, reads the digits at positions 1 and 2 and gives 12.
    // "abc" and a lone "-" have no digit after the optional sign and give nothing. The casts to
    // unsigned char are needed because isspace and isdigit are undefined for negative values,
    // which bytes of UTF-8 text can have.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    std::size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    std::size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == digits)
        return std::nullopt;
    // A number too large for the type is clamped by strtoll to its limit instead of wrapping, so
    // the range check in selectURL turns it down.
    return std::strtoll(text.substr(start, i - start).c_str(), nullptr, 10);
}

std::string replacedPlaceholder(std::string format, const std::string& value) {
    // Only the first placeholder is replaced, and the inserted value is not searched, so a %@
    // inside the item's own text stays as it is.
    auto at = format.find("%@");
    if (at != std::string::npos)
        format.replace(at, 2, value);
    return format;
}

} // namespace

HVEntityViewController::HVEntityViewController(std::shared_ptr<HVEntity> entity)
    : HVEntityBaseViewController(std::move(entity)) {
    font_ = gfx::Font::named("HelveticaNeue", 12).value_or(gfx::Font::system(12));
    placeholder_ = placeholderWithsize({64, 64}, gfx::Color::clear());
    // The links of every HTML cell are heard; selectURL keeps those of this screen's table.
    urlObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        HVAttributedTextTableViewCellSelectURLNotification, nullptr, [this](const fnd::Notification& notification) {
            selectURL(notification);
        });
}

HVEntityViewController::~HVEntityViewController() {
    // The observer's callback holds a bare pointer to this screen, so the registration is dropped
    // before anything else is taken down.
    urlObserver_.reset();
    // The table can outlive the screen.
    if (auto table = tableView()) {
        table->setDelegate(std::weak_ptr<ui::TableViewDelegate>());
        table->setDataSource(std::weak_ptr<ui::TableViewDataSource>());
    }
}

std::string HVEntityViewController::subtitleForEntity(const HVEntity& entity) {
    auto start = entity.startDate();
    auto end = entity.endDate();
    // One date is enough for the dates text; the description stands in only when both are missing.
    if (!start && !end)
        return entity.desc();
    // The event of the entity's own module goes first, then the one of the screen services. Both
    // can be missing, and the dates text is then asked for with a null event.
    auto running = entity.module() ? entity.module()->event() : nullptr;
    if (!running)
        if (auto services = HVScreenServices::shared())
            running = services->event();
    return datesTextForEntity(running.get(), entity);
}

// MARK: Loading

double HVEntityViewController::headerWidth() const {
    // The header's frame and its measured height must both use this width, or the texts would wrap
    // differently from how they were measured. Without a main view the width is 0.
    if (ui::Screen::main().idiom() == ui::Idiom::Pad)
        return 320;
    auto main = mainView();
    return main ? main->contentView()->bounds().width() : 0;
}

void HVEntityViewController::updateHeaderHeight() {
    const auto& shown = entity();
    if (!shown)
        return;
    // The arguments mirror those the header view is built with in viewDidLoad, so a change to one
    // belongs in both. Blank image and background strings are passed as empty.
    headerHeight_ = HVHeaderView::heightConstrainedToWidth(headerWidth(), isNotEmpty(shown->img()) ? shown->img() : "",
                                                           isNotEmpty(shown->background()) ? shown->background() : "",
                                                           shown->name(), subtitleForEntity(*shown));
}

void HVEntityViewController::viewDidLoad() {
    HVEntityBaseViewController::viewDidLoad();
    auto main = mainView();
    const auto& shown = entity();
    if (!main || !shown)
        return;
    main->setClipsToBounds(true);
    auto content = main->contentView();
    std::string iconURL = isNotEmpty(shown->img()) ? shown->img() : "";
    std::string backgroundURL = isNotEmpty(shown->background()) ? shown->background() : "";
    std::string subtitle = subtitleForEntity(*shown);
    double width = headerWidth();
    updateHeaderHeight();

    auto header = std::make_shared<HVHeaderView>(ui::Rect{0, 0, width, headerHeight_}, design(), iconURL,
                                                 backgroundURL, shown->name(), subtitle);
    header->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleBottomMargin);
    headerView_ = header;

    // Called before actionButtons() is read below; the height it returns becomes the height of the
    // strip.
    double height = loadActionsWithEntity(shown, header->frame());
    // The header starts at 0, so this is the lower edge of the strip: a header of 120 and a strip
    // of 44 give 164.
    actionsMaxY_ = height + header->frame().height();
    ui::Rect headerFrame = header->frame();
    actionsView_ = std::make_shared<ui::View>(ui::Rect{headerFrame.x(), headerFrame.maxY(), headerFrame.width(), height});
    actionsView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    if (auto look = design())
        actionsView_->setBackgroundColor(colorMiddle(look->headerBgColor()).withAlpha(0.98));
    for (const auto& button : actionButtons())
        actionsView_->addSubview(button);

    // Header and strip share one container that serves as the table's header view. The strip
    // leaves it while pinned, but the container keeps its full height, so the rows below do not
    // jump.
    auto container = std::make_shared<ui::View>(
        ui::Rect{headerFrame.x(), headerFrame.y(), headerFrame.width(), actionsMaxY_ + containerExtraHeight});
    container->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    container->setBackgroundColor(gfx::Color::clear());
    container->addSubview(header);
    container->addSubview(actionsView_);
    headerContainerView_ = container;

    // The table is given pointers to the two interfaces that share this screen's reference count,
    // so the screen must already be owned by a shared pointer when its view loads.
    auto self = fnd::sharedSelf(this);
    auto table = std::make_shared<ui::TableView>(
        ui::Rect{0, 0, content->bounds().width(), content->bounds().height()}, ui::TableViewStyle::Grouped);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setBackgroundColor(gfx::Color::clear());
    table->setBackgroundView(nullptr);
    table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, this));
    table->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, this));
    ui::EdgeInsets insets = table->contentInset();
    insets.top = insets.top - headerHeight_ + actionsMaxY_;
    table->setContentInset(insets);
    table->setTableHeaderView(container);
    // These are the base insets, without the height of a pinned strip. updateInsets starts from
    // them and adds that height itself.
    tableViewInsets_ = table->contentInset();
    // Index 0 puts the table beneath whatever else the content view holds.
    content->insertSubview(table, 0);
    tableView_ = table;
}

void HVEntityViewController::viewDidLayoutSubviews() {
    HVEntityBaseViewController::viewDidLayoutSubviews();
    updateInsets();
}

void HVEntityViewController::didRotateFromInterfaceOrientation(ui::Orientation from) {
    HVEntityBaseViewController::didRotateFromInterfaceOrientation(from);
    // The header is laid out first for the new width; the reload then measures the rows again,
    // because their heights depend on the table's width.
    layoutHeader();
    if (auto table = tableView())
        table->reloadData();
}

// MARK: Header and pinned actions

double HVEntityViewController::actionsViewHeight() const {
    return actionsView_ ? actionsView_->frame().height() : 0;
}

bool HVEntityViewController::isActionsViewAttached() const {
    auto main = mainView();
    // The state is read from the view tree and not from a flag, so it cannot disagree with where
    // the strip really is. While the strip is between two parents it counts as not attached.
    return actionsView_ && main && actionsView_->superview().get() == main.get();
}

void HVEntityViewController::updateInsets() {
    auto table = tableView();
    if (!table || !actionsView_)
        return;
    // The base insets go in first and the pinned strip's height is added to them afterwards.
    // Without that order each layout pass would add the height once more.
    updateInsetsWithScrollView(*this, *table, tableViewInsets_);
    ui::Rect frame = actionsView_->frame();
    if (isActionsViewAttached()) {
        ui::EdgeInsets insets = table->contentInset();
        // The pinned strip sits at the top inset, and the rows start below it: with an inset of 64
        // and a strip of 44 it lies at 64 and the inset grows to 108.
        actionsView_->setFrame({frame.x(), insets.top, frame.width(), frame.height()});
        insets.top += frame.height();
        table->setContentInset(insets);
    } else {
        // In the container the strip's place is counted from the container's top, directly under
        // the header.
        actionsView_->setFrame({frame.x(), headerHeight_, frame.width(), frame.height()});
    }
}

void HVEntityViewController::attachActionsView() {
    auto table = tableView();
    auto main = mainView();
    auto container = headerContainerView();
    // Scrolling calls this over and over, so a strip that is not in the container, because it is
    // pinned already, ends the call here. Otherwise its height would be added to the inset each
    // time.
    if (!table || !main || !container || !actionsView_ || actionsView_->superview().get() != container.get())
        return;
    // Until addSubview below the strip has no parent. Should the inset change report a scroll in
    // between, both attaching and detaching return at their guards and the move is not disturbed.
    actionsView_->removeFromSuperview();
    ui::EdgeInsets insets = table->contentInset();
    ui::Rect frame = actionsView_->frame();
    // The position uses the top inset as it was before the strip's height is added; the next line
    // then makes room for the strip.
    actionsView_->setFrame({frame.x(), insets.top, frame.width(), frame.height()});
    insets.top += frame.height();
    table->setContentInset(insets);
    main->addSubview(actionsView_);
}

void HVEntityViewController::detachActionsView() {
    auto table = tableView();
    auto container = headerContainerView();
    if (!table || !container || !isActionsViewAttached())
        return;
    actionsView_->removeFromSuperview();
    ui::Rect frame = actionsView_->frame();
    actionsView_->setFrame({frame.x(), headerHeight_, frame.width(), frame.height()});
    ui::EdgeInsets insets = table->contentInset();
    // Takes away exactly what attaching added, so the strip's height must not change while it is
    // pinned unless updateInsets runs.
    insets.top -= frame.height();
    table->setContentInset(insets);
    container->addSubview(actionsView_);
}

void HVEntityViewController::attachOrDetachActionsView() {
    auto table = tableView();
    // When the whole content fits in the table the strip stays wherever it is.
    if (!table || table->contentSize().height <= table->bounds().height())
        return;
    // At rest the offset is the negative top inset, so the sum is the distance scrolled: an inset
    // of 64 and an offset of -64 give 0.
    double scrolled = table->contentOffset().y + table->contentInset().top;
    // Pinning raises the top inset and with it the scrolled distance, so the threshold rises by
    // the same amount. With a header of 120 and a strip of 44, pinning starts at 120; the distance
    // then reads 164 against a threshold of 164, and the strip stays. Without the addition it
    // would be released 44 points later than it was pinned.
    double threshold = headerHeight_ + (isActionsViewAttached() ? actionsViewHeight() : 0);
    if (scrolled >= threshold)
        attachActionsView();
    else
        detachActionsView();
}

void HVEntityViewController::layoutHeader() {
    auto header = headerView();
    auto container = headerContainerView();
    auto table = tableView();
    if (!header || !container || !table)
        return;
    // The height comes first, because the frames and insets below are all derived from it.
    updateHeaderHeight();
    header->setFrame({0, 0, headerWidth(), headerHeight_});
    actionsMaxY_ = headerHeight_ + actionsViewHeight();
    tableViewInsets_.top = -headerHeight_;
    ui::Rect frame = header->frame();
    container->setFrame({frame.x(), frame.y(), frame.width(), actionsMaxY_ + containerExtraHeight});
    // The container is handed to the table again after its frame changed, so that the table takes
    // up the new height.
    table->setTableHeaderView(container);
    // Runs last, since it places the strip from the new header height and the new base insets.
    updateInsets();
}

void HVEntityViewController::scrollViewDidScroll(ui::ScrollView&) {
    attachOrDetachActionsView();
}

// MARK: Table

std::shared_ptr<HVEntityTableViewRow> HVEntityViewController::rowAtIndexPath(ui::IndexPath path) const {
    // A row of another class gives null just as a missing one does, so callers have to check the
    // result.
    return std::dynamic_pointer_cast<HVEntityTableViewRow>(rowAt(sections(), path));
}

int HVEntityViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int>(sections().size());
}

int HVEntityViewController::numberOfRowsInSection(ui::TableView&, int section) {
    const HVTableViewSection* shown = sectionAt(sections(), section);
    return shown ? static_cast<int>(shown->rows.size()) : 0;
}

std::string HVEntityViewController::titleForHeaderInSection(ui::TableView&, int section) {
    const HVTableViewSection* shown = sectionAt(sections(), section);
    return shown ? shown->title : std::string();
}

void HVEntityViewController::willDisplayHeaderView(ui::TableView&, ui::View& view, int) {
    // The design is only tested for being there; the grey itself is fixed.
    if (view.className() == "TableHeaderFooterView" && design())
        view.setBackgroundColor(color("e5e5e5"));
}

std::shared_ptr<ui::TableViewCell> HVEntityViewController::makePlainCell(ui::TableView& table) {
    // The entity's class name is the reuse identifier, so plain cells are shared only among
    // entities of the same class.
    std::string identifier = entityClassName();
    if (auto reused = table.dequeueReusableCellWithIdentifier(identifier))
        return reused;
    return makeDetailCell(identifier, font_);
}

std::shared_ptr<ui::TableViewCell> HVEntityViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                ui::IndexPath path) {
    auto row = rowAtIndexPath(path);
    std::shared_ptr<ui::TableViewCell> cell;
    // A path without a row is handled as plain text, so the table still gets a cell.
    switch (row ? row->type() : HVTableViewRowTypeText) {
    case HVTableViewRowTypeGallery:
        cell = preparedGalleryCell(table, path);
        break;
    case HVTableViewRowTypeHTML:
        cell = preparedAttributedTextCell(table, path);
        break;
    case HVTableViewRowTypeWebView:
        cell = preparedWebCell(table, path);
        break;
    case HVTableViewRowTypeTags:
        cell = preparedTagsCell(table, path);
        break;
    default:
        cell = makePlainCell(table);
        configureCell(table, *cell, path);
        // Plain cells return here and so skip the white background given to the special cells
        // below.
        return cell;
    }
    cell->setBackgroundColor(gfx::Color::white());
    return cell;
}

void HVEntityViewController::configureCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath path) {
    if (auto row = rowAtIndexPath(path))
        configureDetailCell(cell, *row, placeholder_);
}

std::shared_ptr<ui::TableViewCell> HVEntityViewController::preparedWebCell(ui::TableView& table, ui::IndexPath path) {
    auto cell = table.dequeueReusableCell<HVWebTableViewCell>("HVWebTableViewCell");
    if (!cell)
        cell = std::make_shared<HVWebTableViewCell>(ui::TableViewCellStyle::Default, "HVWebTableViewCell");
    configureCell(table, *cell, path);
    auto row = rowAtIndexPath(path);
    if (row && row->field()) {
        cell->setParentTableView(std::static_pointer_cast<ui::TableView>(table.shared_from_this()));
        cell->setModule(module());
        // The content is compared first, so a cell that comes back with the same page does not
        // load it again.
        if (cell->content() != row->webContent())
            cell->updateWithContent(row->webContent());
    }
    return cell;
}

std::shared_ptr<ui::TableViewCell> HVEntityViewController::preparedAttributedTextCell(ui::TableView& table,
                                                                                     ui::IndexPath path) {
    const std::string identifier = "HVAttributedTextTableViewCell";
    auto cell = table.dequeueReusableCell<HVAttributedTextTableViewCell>(identifier);
    if (cell) {
        // A reused cell may still carry the link selection of the row it showed before.
        cell->deselect();
    } else {
        cell = std::make_shared<HVAttributedTextTableViewCell>(ui::TableViewCellStyle::Default, identifier);
        cell->textLabel().setHidden(true);
    }
    configureCell(table, *cell, path);
    auto row = rowAtIndexPath(path);
    // The row's layout slot is passed along, so the layout made while measuring the height can
    // serve the cell that is shown later. A row with a field but no rendered text hands over its
    // raw HTML instead.
    if (row && row->attributedText())
        cell->setAttributedText(*row->attributedText(), row->laidOutText());
    else if (row && row->field())
        cell->setHTMLString(row->field()->stringVal());
    return cell;
}

std::optional<double> HVEntityViewController::heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    auto row = rowAtIndexPath(path);
    if (!row)
        return std::nullopt;
    switch (row->type()) {
    case HVTableViewRowTypeHTML: {
        // The height is measured on a real cell filled with the row's text. It needs the table's
        // width and a finished layout before it is asked; the 44 is only a starting height. The
        // cast holds because preparedAttributedTextCell makes no other class.
        auto cell = std::dynamic_pointer_cast<HVAttributedTextTableViewCell>(preparedAttributedTextCell(table, path));
        cell->setFrame({0, 0, table.bounds().width(), 44});
        cell->layoutIfNeeded();
        return cell->requiredRowHeightInTableView(&table);
    }
    case HVTableViewRowTypeWebView:
        // The height is kept by the content object and not by the cell, so it is known while no
        // cell shows the row.
        return row->webContent() ? row->webContent()->height() : 0.0;
    case HVTableViewRowTypeTags:
        return preparedTagsCell(table, path)->contentView().frame().height();
    case HVTableViewRowTypeGallery:
        return galleryRowHeight;
    default:
        break;
    }
    // A row with both a link and an image reserves 18 + 42 = 60. The title is measured with that
    // reserve, and 8 points are added to the result, so a measured 20 gives a row of 28.
    double reserved = (row->url().empty() ? 0 : 18) + (row->image() ? 42 : 0);
    return static_cast<double>(heightCellStyle(table, ui::TableViewCellStyle::Default, row->title(), font_, reserved)) +
           8;
}

void HVEntityViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    // The mail callback is bound weakly, so it neither keeps the screen alive nor runs on one that
    // is gone.
    didSelectDetailRow(*this, sections(), std::static_pointer_cast<ui::TableView>(table.shared_from_this()),
                       path,
                       fnd::bindWeak(this, [](HVEntityViewController& self, const std::string& recipient) {
                           self.sendEmailTo(recipient, "", "");
                       }));
}

// MARK: Mail

void HVEntityViewController::sendEmailTo(const std::string& recipient, const std::string& subject,
                                         const std::string& message) {
    ::sendEmailTo(*this, recipient, subject, message, fnd::weakSelf(this));
}

void HVEntityViewController::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                                      ui::MailComposeResult) {
    // The composer is closed whatever the result was: sent, saved, cancelled or failed.
    controller.dismissViewController(true);
}

// MARK: Links in HTML

void HVEntityViewController::selectURL(const fnd::Notification& notification) {
    auto table = tableView();
    if (!table || !notification.sender)
        return;
    // Only a cell of this screen's own table: one tap opens one page however many entity screens live.
    std::shared_ptr<HVAttributedTextTableViewCell> cell;
    for (const auto& shown : table->visibleCells()) {
        auto candidate = std::dynamic_pointer_cast<HVAttributedTextTableViewCell>(shown);
        // The sender is only compared by address and never dereferenced, so a notification from
        // any other object does no harm here.
        if (candidate && static_cast<const void*>(candidate.get()) == notification.sender)
            cell = candidate;
    }
    if (!cell)
        return;
    const std::string url = cell->selectedURL();
    if (url.empty())
        return;
    auto web = std::make_shared<HVWebViewController>();
    web->setModule(module());
    // A link that begins with a number is an index into the field's array of HTML items; any other
    // link is opened as an address.
    if (auto number = leadingInteger(url)) {
        auto path = table->indexPathForCell(*cell);
        auto row = path ? rowAtIndexPath(*path) : nullptr;
        auto field = row ? row->field() : nullptr;
        if (!field || field->arrayVal().empty())
            return;
        // The items are separated by the record separator character. With three items, the link
        // "2" opens the last one and "3" opens nothing.
        auto items = componentsSeparatedBy(field->arrayVal(), '\x1e');
        // The size is cast to a signed type so that the comparison stays signed, and the bounds
        // are tested before the item is read.
        if (*number < 0 || *number >= static_cast<long long>(items.size()) || items[*number].empty())
            return;
        web->setPath(replacedPlaceholder(itemPageFormat, items[*number]));
        web->setBackgroundColor(gfx::Color::white());
    } else {
        web->setUrl(url);
    }
    // Reached only once the web screen has a page or an address; the returns above drop it without
    // showing it.
    presentModal(web);
}
