/*
 * Fills the cell's content view with a single comment view that stretches with it and is clipped
 * to it; the view hierarchy owns that view, the cell only refers to it weakly.
 */
#include "Modules/Accounts/HVCommentTableViewCell.h"

#include "Modules/Accounts/HVCommentView.h"

HVCommentTableViewCell::HVCommentTableViewCell(ui::TableViewCellStyle style,
                                               const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    auto view = HVCommentView::make();
    view->setFrame(contentView().bounds());
    view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    contentView().addSubview(view);
    contentView().setClipsToBounds(true);
    commentView_ = view;
}
