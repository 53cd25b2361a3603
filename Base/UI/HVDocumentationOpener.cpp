#include "Base/UI/HVDocumentationOpener.h"

#include "Platform/Foundation/Log.h"

namespace {

HVDocumentationOpener& installedOpener() {
    static HVDocumentationOpener opener;
    return opener;
}

} // namespace

void setDocumentationOpener(HVDocumentationOpener opener) {
    installedOpener() = std::move(opener);
}

bool openDocumentationRequest(const HVDocumentationRequest& request) {
    if (!installedOpener()) {
        fnd::log("No documentation request to open for {}", request.name);
        return false;
    }
    installedOpener()(request);
    return true;
}
