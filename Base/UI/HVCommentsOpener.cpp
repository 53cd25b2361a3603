/*
 * Keeps one process-wide factory for the comments screen and calls it on request; with no factory
 * set, or no entity, the request is logged and answered with null.
 */
#include "Base/UI/HVCommentsOpener.h"

#include "Platform/Foundation/Log.h"

namespace {

HVCommentsScreenFactory& installedCommentsFactory() {
    static HVCommentsScreenFactory factory;
    return factory;
}

} // namespace

void setCommentsScreenFactory(HVCommentsScreenFactory factory) {
    installedCommentsFactory() = std::move(factory);
}

std::shared_ptr<HVViewController> commentsViewController(const std::shared_ptr<HVEntity>& entity,
                                                         bool focusCommentTextField) {
    if (!installedCommentsFactory() || !entity) {
        fnd::log("No comments screen to open");
        return nullptr;
    }
    return installedCommentsFactory()(entity, focusCommentTextField);
}
