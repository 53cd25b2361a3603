/*
 * Holds one installed opener and forwards new-contact requests to it; true means only that the
 * opener was called, false that none is installed, which is also logged.
 */
#include "Base/UI/HVContactOpener.h"

#include "Platform/Foundation/Log.h"

namespace {

HVNewContactOpener& installedOpener() {
    static HVNewContactOpener opener;
    return opener;
}

} // namespace

void setNewContactOpener(HVNewContactOpener opener) {
    installedOpener() = std::move(opener);
}

bool openNewContact(HVViewController& from, const HVNewContactRequest& request) {
    if (!installedOpener()) {
        fnd::log("No address book to add a contact to");
        return false;
    }
    installedOpener()(from, request);
    return true;
}
