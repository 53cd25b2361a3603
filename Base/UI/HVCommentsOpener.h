// How the news screen opens the comments of an item without including the module that owns the comments
// screen: that module installs a factory in the screen registry's slot when it registers its screens.
#pragma once

#include "Base/UI/HVScreenRegistry.h"

#include <functional>
#include <memory>

class HVEntity;
class HVViewController;

// The comments screen of the item (never null), titled and with the comment field taking the cursor when it
// first appears if `focusCommentTextField`; not yet shown (the caller presents it modally).
struct HVCommentsScreenSlot {
    using Opener = std::function<std::shared_ptr<HVViewController>(const std::shared_ptr<HVEntity>& entity,
                                                                    bool focusCommentTextField)>;
    static constexpr const char* what = "the comments screen";
};
