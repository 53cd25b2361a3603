// The comments of one item of a generic entity module (a news item): the counters of comments and likes, the
// field to write a comment, and the list of comments, newest first, following the store. Liking the item,
// liking, writing and reporting a comment are each one token-protected request of the attendee API, whose
// answer (the item's likes and comments) replaces what the main context holds; nothing is saved here.
#pragma once

#include "Base/Network/HVAttendeeRequest.h"
#include "Base/UI/HVTableViewController.h"
#include "Modules/Accounts/HVCommentView.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/TextField.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class HVComment;
class HVEntity;
namespace ui {
class Button;
class Toolbar;
} // namespace ui

class HVCommentsViewController : public HVTableViewController,
                                 public HVAttendeeRequestDelegate,
                                 public HVCommentViewDelegate,
                                 public ui::AlertViewDelegate,
                                 public ui::TextFieldDelegate {
public:
    // The request contexts, which also pick the error shown when a request fails.
    enum RequestContext : unsigned { LikeEntity = 0, LikeComment = 1, WriteComment = 2, ReportComment = 3 };
    static constexpr double CountBarHeight = 32, CommentBarHeight = 44;

    // The screen of the item's comments; without an item it lists nothing.
    explicit HVCommentsViewController(std::shared_ptr<HVEntity> entity = nullptr);
    ~HVCommentsViewController() override;
    // Titled "global_comments", as the news screen presents it.
    static std::shared_ptr<HVCommentsViewController> make(const std::shared_ptr<HVEntity>& entity,
                                                          bool focusCommentTextField);

    const std::shared_ptr<HVEntity>& entity() const { return entity_; }
    // Gives the comment field the cursor when the screen first appears.
    bool focusCommentTextField() const { return focusCommentTextField_; }
    void setFocusCommentTextField(bool focus) { focusCommentTextField_ = focus; }

    std::shared_ptr<ui::Toolbar> countBar() const { return countBar_.lock(); }
    std::shared_ptr<ui::Toolbar> commentBar() const { return commentBar_.lock(); }
    std::shared_ptr<ui::TextField> commentTextField() const { return commentTextField_.lock(); }
    std::shared_ptr<ui::Button> submitButton() const { return submitButton_.lock(); }
    // The requests this screen started that have not answered yet (each runner lives until its answer).
    std::vector<std::weak_ptr<HVAttendeeRequest>> requestsInFlight() const;

    // Actions.
    void like();
    void comment();
    void submitComment();
    // Sends the text as a new comment; an empty text sends nothing.
    void commentWithMessage(const std::string& message);
    void cancelEditing();

    // The count bar: the comment pair and the like pair as the module enables them, between flexible spaces.
    std::vector<ui::BarButtonItemPtr> countBarItems();
    void updateCounters();
    // Imports an answer into the item; a text that is not JSON, or that does not import, shows its error.
    void updateCommentsWithJSON(const std::string& json, unsigned context);
    void errorWithMessage(const std::string& message, unsigned context);

    // The comment field.
    void textFieldDidChange(ui::TextField& field);
    bool textFieldShouldReturn(ui::TextField& field) override;

    // The list.
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

    // Comment actions.
    void didLikeComment(HVCommentView& view, const std::shared_ptr<HVComment>& comment) override;
    void didReplyComment(HVCommentView& view, const std::shared_ptr<HVComment>& comment) override;
    void didReportComment(HVCommentView& view, const std::shared_ptr<HVComment>& comment) override;

    // Answers of the attendee API.
    void didFinishWithResponse(HVAttendeeRequest& request, const std::string& response) override;
    void didFailWithError(HVAttendeeRequest& request, const std::optional<HVError>& error) override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void buildBars();
    void applyDesignColours(ui::Toolbar& accessory);
    // Sends one POST of the social API with the form values, tagged with the context.
    void send(const std::string& operation, const std::vector<std::pair<std::string, std::string>>& form,
              RequestContext context);

    std::shared_ptr<HVEntity> entity_;
    bool focusCommentTextField_ = false;
    std::weak_ptr<ui::Toolbar> countBar_, commentBar_;
    std::weak_ptr<ui::TextField> commentTextField_;
    std::weak_ptr<ui::Button> submitButton_;
    std::vector<std::weak_ptr<HVAttendeeRequest>> requests_;
    // Row heights of the comments at `heightsWidth_`: the table asks for every row's height each time its
    // layout is rebuilt, and measuring a message is the costly part. An import starts afresh.
    std::unordered_map<std::shared_ptr<HVComment>, double> heights_;
    double heightsWidth_ = 0;
};
