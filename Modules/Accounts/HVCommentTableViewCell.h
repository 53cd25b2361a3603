// The list cell of the comments screen: one comment view filling its content view.
#pragma once

#include "Platform/UI/TableViewCell.h"

#include <memory>
#include <string>

class HVCommentView;

class HVCommentTableViewCell : public ui::TableViewCell {
public:
    HVCommentTableViewCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    std::shared_ptr<HVCommentView> commentView() const { return commentView_.lock(); }
    std::string className() const override { return "HVCommentTableViewCell"; }

private:
    std::weak_ptr<HVCommentView> commentView_;
};
