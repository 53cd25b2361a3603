/*
 * Keeps one process-wide callback that opens a documentation request. While none is set, or an
 * empty one is, a request is only logged by its name and answered with false.
 */
#include "Base/UI/HVDocumentationOpener.h"

#include "Platform/Foundation/Log.h"

namespace {

HVDocumentationOpener& installedDocumentationOpener() {
    static HVDocumentationOpener opener;
    return opener;
}

} // namespace

void setDocumentationOpener(HVDocumentationOpener opener) {
    installedDocumentationOpener() = std::move(opener);
}

bool openDocumentationRequest(const HVDocumentationRequest& request) {
    if (!installedDocumentationOpener()) {
        fnd::log("No documentation request to open for {}", request.name);
        return false;
    }
    installedDocumentationOpener()(request);
    return true;
}
