// How the news screen opens the comments of an item without including the module that owns the comments
// screen: that module installs a factory when it registers its screens.
#pragma once

#include <functional>
#include <memory>

class HVEntity;
class HVViewController;

// The comments screen of the item, titled and with the comment field taking the cursor when it first appears
// if `focusCommentTextField`; not yet shown (the caller presents it modally).
using HVCommentsScreenFactory = std::function<std::shared_ptr<HVViewController>(
    const std::shared_ptr<HVEntity>& entity, bool focusCommentTextField)>;

// Installs the factory (an empty one removes it).
void setCommentsScreenFactory(HVCommentsScreenFactory factory);
// A new comments screen; null, and logged, without a factory or an item.
std::shared_ptr<HVViewController> commentsViewController(const std::shared_ptr<HVEntity>& entity,
                                                         bool focusCommentTextField);
