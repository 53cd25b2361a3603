#include "Base/UI/HVCommentsOpener.h"

#include "Platform/Foundation/Log.h"

namespace {

HVCommentsScreenFactory& installedFactory() {
    static HVCommentsScreenFactory factory;
    return factory;
}

} // namespace

void setCommentsScreenFactory(HVCommentsScreenFactory factory) {
    installedFactory() = std::move(factory);
}

std::shared_ptr<HVViewController> commentsViewController(const std::shared_ptr<HVEntity>& entity,
                                                         bool focusCommentTextField) {
    if (!installedFactory() || !entity) {
        fnd::log("No comments screen to open");
        return nullptr;
    }
    return installedFactory()(entity, focusCommentTextField);
}
