/*
 * Sends a screen's analytics page through its services, unless its name is empty.
 */
#include "Base/UI/HVScreenAnalytics.h"

#include "Base/UI/HVScreenServices.h"

void HVScreenAnalytics::sendXitiPage(HVScreenServices& services) const {
    if (!xitiPage.empty())
        services.sendPage(xitiPage, xitiSubsite, xitiPageCategories);
}
