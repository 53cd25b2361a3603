/*
 * Lists an entity's comments, newest first, below a header with counters and a writing field, and
 * sends likes, comments and reports to the server. Each of these goes through send, which starts a
 * request tagged with a context. A non-empty answer is imported into the store, after which the
 * list and the counters are brought up to date; a failure becomes an alert whose text depends on
 * the context. Row heights are cached per comment until the table's width changes or an answer is
 * imported.
 */
#include "Modules/Accounts/HVCommentsViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVComment.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Network/HVSocialRequests.h"
#include "Modules/Accounts/HVCommentTableViewCell.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/NavigationBar.h"

namespace {

// The error keys of the request contexts.
const char* errorKeyOfContext(unsigned context) {
    switch (context) {
    case HVCommentsViewController::LikeEntity:
        return "err_like_failed";
    case HVCommentsViewController::LikeComment:
        return "err_like_comment_failed";
    case HVCommentsViewController::WriteComment:
        return "err_comment_failed";
    case HVCommentsViewController::ReportComment:
        return "err_report_comment_failed";
    // Null means there is no text for this context, and didFailWithError then shows no alert.
    default:
        return nullptr;
    }
}

// A text or image bar button with an accessibility label of its own, so that each counter can be found.
ui::BarButtonItemPtr labelled(ui::BarButtonItemPtr item, const std::string& label) {
    item->setAccessibilityLabel(label);
    return item;
}

} // namespace

HVCommentsViewController::HVCommentsViewController(std::shared_ptr<HVEntity> entity)
    : entity_(std::move(entity)) {
    setEntityName("HVComment");
    // Comments with the status self_reported stay out of the list. Waiting ones pass, and their
    // view marks them as such. Without an entity the parent is compared with a null object.
    setPredicate(
        store::Predicate::parse("parent == %@ AND status != %@",
                                {store::Any(entity_ ? store::ObjectPtr(entity_) : store::ObjectPtr()),
                                 store::Any(std::string("self_reported"))}));
    setSortDescriptors({store::SortDescriptor("date", false)});
    setSectionNameKeyPath("");
    setFetchedResultsControllerCacheName("");
    setAllowSearch(false);
    setDisplayAddCell(false);
    setDisplayAllCell(false);
    setCellClass("HVCommentTableViewCell");
    // Comes last, so that the fetch works with the entity, predicate and order set above.
    reload();
}

HVCommentsViewController::~HVCommentsViewController() = default;

// The screen has to be owned by a shared pointer, because its handlers and delegates are made from
// weakSelf and sharedSelf. The wish for focus is only noted here; viewDidAppear carries it out.
std::shared_ptr<HVCommentsViewController>
HVCommentsViewController::make(const std::shared_ptr<HVEntity>& entity, bool focusCommentTextField) {
    auto screen = std::make_shared<HVCommentsViewController>(entity);
    screen->setTitle(fnd::localizedString("global_comments"));
    screen->setFocusCommentTextField(focusCommentTextField);
    return screen;
}

// MARK: Views

void HVCommentsViewController::viewDidLoad() {
    // The base class goes first: buildBars needs the table and does nothing without one.
    HVTableViewController::viewDidLoad();
    buildBars();
    if (auto table = tableView())
        table->setContentOffset({0, 0});
}

void HVCommentsViewController::buildBars() {
    auto table = tableView();
    if (!table)
        return;
    const double width = table->bounds().width();
    // The controls belong to the screen, so their handlers hold it weakly; a strong reference
    // would form a cycle and keep the screen alive.
    auto weak = fnd::weakSelf(this);

    auto counts = std::make_shared<ui::Toolbar>(gfx::Rect{0, 0, width, CountBarHeight});
    counts->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    countBar_ = counts;

    auto bar = std::make_shared<ui::Toolbar>(gfx::Rect{0, CountBarHeight, width, CommentBarHeight});
    bar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    commentBar_ = bar;

    // At a width of 320 the field spans 8 to 276 and the send button 284 to 312, which leaves 8
    // points between them and at the right edge.
    auto field = std::make_shared<ui::TextField>(gfx::Rect{8, 8, width - 52, 28});
    field->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    field->setBackgroundColor(gfx::Color::white());
    field->setTextColor(gfx::Color::black());
    field->setFont(gfx::Font::system(13));
    field->setPlaceholder(fnd::localizedString("global_comment_hint"));
    field->clearButtonMode = ui::TextFieldViewMode::WhileEditing;
    field->setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
    field->traits.returnKeyType = ui::ReturnKeyType::Send;
    // Shares the screen's ownership while pointing to its text field delegate base.
    field->setDelegate(std::shared_ptr<ui::TextFieldDelegate>(weak.lock(), this));
    field->setTintColor(view()->tintColor());
    field->layer().setCornerRadius(5);
    // The text stands 5 points in from the rounded corners.
    auto inset = std::make_shared<ui::View>(gfx::Rect{0, 0, 5, 28});
    field->setLeftView(inset);
    field->leftViewMode = ui::TextFieldViewMode::Always;
    // Typing reaches textFieldDidChange through this event. Code that sets the text looks after
    // the send button itself, as didReplyComment and didFinishWithResponse do.
    field->addTarget(this,
                     fnd::bindWeak(this,
                                   [](HVCommentsViewController& self, ui::Control& control) {
                                       // The cast holds because this handler is added to a text
                                       // field only.
                                       self.textFieldDidChange(static_cast<ui::TextField&>(control));
                                   }),
                     ui::ControlEventEditingChanged);
    commentTextField_ = field;

    auto accessory = std::make_shared<ui::Toolbar>(gfx::Rect{0, 0, view()->bounds().width(), 44});
    auto cancel =
        ui::BarButtonItem::make(fnd::localizedString("global_cancel"), ui::BarButtonItemStyle::Plain,
                                fnd::bindWeak(this, [](HVCommentsViewController& self, ui::BarButtonItem&) {
                                    self.cancelEditing();
                                }));
    accessory->setTranslucent(false);
    // The 44 given at creation is only a start; the toolbar's own fitting height for this width
    // replaces it.
    accessory->setFrame(
        {0, 0, view()->bounds().width(), accessory->sizeThatFits({view()->bounds().width(), 0}).height});
    field->setInputAccessoryView(accessory);
    bar->addSubview(field);

    auto send = ui::Button::make();
    send->setFrame({width - 36, 8, 28, 28});
    send->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    // The field starts out empty, so there is nothing to send until textFieldDidChange or
    // didReplyComment turns the button on.
    send->setEnabled(false);
    send->setAccessibilityLabel("paper-airplane");
    // The screen may have no design; the picture is then blended without a colour.
    auto d = design();
    send->setImage(
        blendWithColor(ui::imageNamed("paper-airplane"), d ? std::optional(d->accentColor()) : std::nullopt));
    send->addTarget(
        this, fnd::bindWeak(this, [](HVCommentsViewController& self, ui::Control&) { self.submitComment(); }),
        ui::ControlEventTouchUpInside);
    bar->addSubview(send);
    submitButton_ = send;

    // The bars make their buttons in their colours: the items come after them.
    applyDesignColours(*accessory);
    counts->setItems(countBarItems());
    accessory->setItems({flexibleBarButtomItem(), cancel});

    // One container holds both bars, because the table takes a single header view; its height is
    // the sum of theirs.
    auto header = std::make_shared<ui::View>(gfx::Rect{0, 0, width, CountBarHeight + CommentBarHeight});
    header->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    header->addSubview(counts);
    header->addSubview(bar);
    table->setTableHeaderView(header);
    table->setTableFooterView(std::make_shared<ui::View>(gfx::Rect{0, 0, width, 0}));
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
    table->setSeparatorInset({0, 8, 0, 0});
}

// Uses both bars without checking them, so buildBars has to store them before it calls this.
void HVCommentsViewController::applyDesignColours(ui::Toolbar& accessory) {
    auto d = design();
    if (!d)
        return;
    auto counts = countBar(), bar = commentBar();
    // Text and background colours are handled apart: a design that names only one of them leaves
    // the other side of the bars as it was. The counters take the header's text colour, the
    // writing bar and the accessory the accent colour.
    if (!d->headerTxtColor().empty()) {
        counts->setTintColor(color(d->headerTxtColor()));
        bar->setTintColor(d->accentColor());
        accessory.setTintColor(d->accentColor());
    }
    if (!d->headerBgColor().empty()) {
        counts->setBarTintColor(colorMiddle(d->headerBgColor()));
        bar->setBarTintColor(color("d0d1d5"));
        accessory.setBarTintColor(gfx::Color::white());
    }
}

void HVCommentsViewController::viewDidAppear(bool animated) {
    HVTableViewController::viewDidAppear(animated);
    if (focusCommentTextField_) {
        // Cleared before the field takes focus, so coming back to this screen later does not open
        // the keyboard again.
        focusCommentTextField_ = false;
        if (auto field = commentTextField())
            field->becomeFirstResponder();
    }
}

// MARK: Counters

std::vector<ui::BarButtonItemPtr> HVCommentsViewController::countBarItems() {
    // Flexible spaces stand at both ends and between the groups. With 3 comments and 5 likes the
    // result is space, picture, 3, space, picture, 5, space; with likes alone it is space,
    // picture, 5, space; with both switched off a single space remains.
    std::vector<ui::BarButtonItemPtr> items;
    auto module = entity_ ? entity_->module() : nullptr;
    auto weak = fnd::weakSelf(this);
    // Turns a method of this class into a callback that does nothing once the screen has gone. The
    // picture and the number of a counter share the same action.
    auto call = [weak](void (HVCommentsViewController::*action)()) {
        return [weak, action] {
            if (auto self = weak.lock())
                ((*self).*action)();
        };
    };
    std::vector<ui::BarButtonItemPtr> comments, likes;
    if (module && module->isCommentEnabled()) {
        comments.push_back(barButtonItemWithImageName("chat-2", call(&HVCommentsViewController::comment)));
        comments.push_back(labelled(barButtonItemWithTitle(std::to_string(entity_->comments().size()),
                                                           call(&HVCommentsViewController::comment)),
                                    "comment count"));
    }
    if (module && module->isLikeEnabled()) {
        likes.push_back(barButtonItemWithImageName("thumbs-up", call(&HVCommentsViewController::like)));
        likes.push_back(labelled(barButtonItemWithTitle(std::to_string(entity_->likesValue()),
                                                        call(&HVCommentsViewController::like)),
                                 "like count"));
    }
    items = comments;
    if (!likes.empty()) {
        // The space between the groups is needed only when comments come before the likes.
        if (!items.empty())
            items.push_back(flexibleBarButtomItem());
        items.insert(items.end(), likes.begin(), likes.end());
    }
    if (!items.empty())
        items.push_back(flexibleBarButtomItem());
    items.insert(items.begin(), flexibleBarButtomItem());
    return items;
}

// Builds the items afresh instead of changing titles, so the module's switches are read again
// along with the numbers.
void HVCommentsViewController::updateCounters() {
    if (auto counts = countBar())
        counts->setItems(countBarItems());
}

// MARK: Actions

void HVCommentsViewController::send(const std::string& operation,
                                    const std::vector<std::pair<std::string, std::string>>& form,
                                    RequestContext context) {
    // The runner holds the screen weakly: an answer after the screen has gone reaches no one.
    auto runner = startSocialRequest(operation, form, context,
                                     std::shared_ptr<HVAttendeeRequestDelegate>(fnd::sharedSelf(this), this));
    // The list holds weak references, and finished requests leave expired ones behind; dropping
    // them before each addition keeps it from growing without end.
    std::erase_if(requests_, [](const auto& request) { return request.expired(); });
    requests_.push_back(runner);
}

// Copies the live entries and leaves the list itself alone. A request may still end after this
// returns, so callers have to lock each entry before using it.
std::vector<std::weak_ptr<HVAttendeeRequest>> HVCommentsViewController::requestsInFlight() const {
    std::vector<std::weak_ptr<HVAttendeeRequest>> running;
    for (const auto& request : requests_)
        if (!request.expired())
            running.push_back(request);
    return running;
}

// The counter does not move on the tap; it is rebuilt when the answer has been imported.
void HVCommentsViewController::like() {
    if (entity_)
        send("social/like", {{"entityId", entity_->id()}}, LikeEntity);
}

// Only brings up the keyboard; sending is left to the send button and the return key.
void HVCommentsViewController::comment() {
    if (auto field = commentTextField())
        field->becomeFirstResponder();
}

void HVCommentsViewController::submitComment() {
    if (auto field = commentTextField())
        commentWithMessage(field->text());
}

// Both the send button and the return key end up here. The field is not cleared yet: that waits
// for the answer, so a failed request leaves the text there for another try.
void HVCommentsViewController::commentWithMessage(const std::string& message) {
    if (message.empty() || !entity_)
        return;
    auto module = entity_->module();
    send("social/comment",
         {{"moduleId", module ? module->id() : std::string()}, {"entityId", entity_->id()}, {"txt", message}},
         WriteComment);
}

// Gives up the focus without clearing the field, so a draft can be taken up again.
void HVCommentsViewController::cancelEditing() {
    if (auto field = commentTextField())
        field->resignFirstResponder();
}

// Same operation as liking the entity, but with a commentId in place of the entityId; the context
// of its own selects the matching error text.
void HVCommentsViewController::didLikeComment(HVCommentView&, const std::shared_ptr<HVComment>& comment) {
    if (comment)
        send("social/like", {{"commentId", comment->id()}}, LikeComment);
}

// A reply is an ordinary comment that begins with the author's name: for the author Ann the field
// becomes "@Ann " and replaces any draft. The visitor completes it and sends it the usual way.
void HVCommentsViewController::didReplyComment(HVCommentView&, const std::shared_ptr<HVComment>& comment) {
    auto field = commentTextField();
    if (!field || !comment)
        return;
    field->setText("@" + comment->author() + " ");
    // The text was set by code, so the button is turned on here and not left to the editing event.
    if (auto send = submitButton())
        send->setEnabled(true);
    field->becomeFirstResponder();
}

void HVCommentsViewController::didReportComment(HVCommentView&, const std::shared_ptr<HVComment>& comment) {
    if (comment)
        send("social/report", {{"commentId", comment->id()}}, ReportComment);
}

// MARK: Comment field

void HVCommentsViewController::textFieldDidChange(ui::TextField& field) {
    // Compares addresses, so that only the comment field can switch the send button.
    if (&field != commentTextField().get())
        return;
    if (auto send = submitButton())
        send->setEnabled(isNotEmpty(field.text()));
}

// The return key sends whatever the field holds, spaces only included.
bool HVCommentsViewController::textFieldShouldReturn(ui::TextField& field) {
    if (&field != commentTextField().get())
        return false;
    commentWithMessage(field.text());
    return true;
}

// MARK: Answers

void HVCommentsViewController::didFinishWithResponse(HVAttendeeRequest& request,
                                                     const std::string& response) {
    // An empty answer changes nothing: a written comment stays in the field and the list is not
    // refreshed.
    if (response.empty())
        return;
    auto context = static_cast<unsigned>(request.context());
    // Only a written comment empties the field; the answer to a like or a report must not wipe a
    // draft.
    if (context == WriteComment)
        if (auto field = commentTextField()) {
            field->setText("");
            // Called by hand after the text was set, so that the send button goes off along with
            // the emptied field.
            textFieldDidChange(*field);
        }
    updateCommentsWithJSON(response, context);
}

void HVCommentsViewController::updateCommentsWithJSON(const std::string& json, unsigned context) {
    // The import may change messages, so the cached heights go first, before the store's changes
    // can make the table ask for them again.
    heights_.clear();
    std::optional<HVError> error = importSocialAnswer(entity_.get(), json);
    // An error does not end the update: the list and the counters are still refreshed with
    // whatever the import has changed.
    if (error)
        errorWithMessage(error->localizedDescription(), context);
    // The list follows the change at once rather than at the end of the run loop's turn.
    if (auto store = managedObjectContext())
        store->processPendingChanges();
    updateCounters();
}

// The error itself is not used; the context alone selects the text, so each kind of request has
// one fixed message.
void HVCommentsViewController::didFailWithError(HVAttendeeRequest& request, const std::optional<HVError>&) {
    if (const char* key = errorKeyOfContext(static_cast<unsigned>(request.context())))
        errorWithMessage(fnd::localizedString(key), static_cast<unsigned>(request.context()));
}

void HVCommentsViewController::errorWithMessage(const std::string& message, unsigned context) {
    auto alert = ui::AlertView::make(fnd::localizedString("global_error"), message,
                                     fnd::localizedString("global_cancel"));
    alert->setDelegate(std::shared_ptr<ui::AlertViewDelegate>(fnd::sharedSelf(this), this));
    // The tag carries the context along, so the alert can be matched to the kind of request behind
    // it.
    alert->setTag(static_cast<long>(context));
    alert->show();
}

// MARK: List

void HVCommentsViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell,
                                             ui::IndexPath path) {
    // Anything but a comment gives null here; the cell then keeps its content and only loses its
    // selection style.
    auto comment = std::dynamic_pointer_cast<HVComment>(objectAtIndexPath(table, path));
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto commentCell = dynamic_cast<HVCommentTableViewCell*>(&cell);
    auto view = commentCell ? commentCell->commentView() : nullptr;
    if (!view || !comment)
        return;
    view->setComment(comment);
    // The view stores this pointer weakly, so cells do not keep the screen alive.
    view->setDelegate(std::shared_ptr<HVCommentViewDelegate>(fnd::sharedSelf(this), this));
}

std::optional<double> HVCommentsViewController::heightForRowAtIndexPath(ui::TableView& table,
                                                                        ui::IndexPath path) {
    auto comment = std::dynamic_pointer_cast<HVComment>(objectAtIndexPath(table, path));
    const double width = table.bounds().width();
    // A row without a comment still needs a height, so it gets that of an empty message.
    if (!comment)
        return HVCommentView::estimatedHeightWithMessage(std::string(), width);
    // Another width wraps the text differently, so every height goes: a table 320 wide wraps at
    // 304 points, one 480 wide at 464.
    if (width != heightsWidth_) {
        heights_.clear();
        heightsWidth_ = width;
    }
    // Text is measured only when a comment is first asked for; the 0 is a placeholder overwritten
    // at once. A later change of the message counts only after updateCommentsWithJSON has emptied
    // the cache.
    auto [entry, added] = heights_.try_emplace(comment, 0);
    if (added)
        entry->second = HVCommentView::estimatedHeightWithMessage(comment->message(), width);
    return entry->second;
}
