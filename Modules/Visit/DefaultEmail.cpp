/*
 * Takes the visit form's starting address from the first source that has one and returns at once,
 * so a later source is read only when the earlier ones are null or empty.
 */
#include "Modules/Visit/DefaultEmail.h"

#include "Base/Model/HVAccount.h"
#include "Base/Model/HVBadgeModule.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVNetworkingMyMeCard.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitModule.h"
#include "Platform/Foundation/Value.h"

std::string defaultEmailForVisit(const HVVisit* visit, const HVNetworkingModule* networkingModule,
                                 const HVBadgeModule* badgeModule, HVVisitModule* visitModule) {
    if (visit && !visit->emailToSendTo().empty())
        return visit->emailToSendTo();
    if (networkingModule)
        if (auto card = networkingModule->myMeCard(); card && !card->email().empty())
            return card->email();
    if (badgeModule && !badgeModule->badgeEmail().empty())
        return badgeModule->badgeEmail();
    if (visitModule)
        if (auto account = visitModule->account()) {
            // The local keeps the user information alive while the reference below looks into it.
            // A missing or non-text entry falls through to the empty result.
            fnd::Value userInfo = account->standardizedUserInfo();
            if (const fnd::Value& email = userInfo[HVUserKey::Email]; email.isText())
                return std::string(email.asText());
        }
    return {};
}
