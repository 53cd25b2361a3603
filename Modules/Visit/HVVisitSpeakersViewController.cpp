/*
 * Configures the shared planned-items list for speakers and builds each row's second line from two
 * stored attributes, either of which may be absent.
 */
#include "Modules/Visit/HVVisitSpeakersViewController.h"

#include "Platform/Foundation/Value.h"
#include "Platform/Store/Object.h"

HVVisitSpeakersViewController::HVVisitSpeakersViewController()
    : HVVisitItemsViewController({"speaker", "HVSpeaker", "goToSpeakerFromViewController:", false, true, std::nullopt}) {
    analytics.xitiPage = "Speaker";
}

std::string HVVisitSpeakersViewController::functionAndCompany(const store::Object& speaker) {
    std::string function = speaker.attributeValue("function").textOr("");
    std::string company = speaker.attributeValue("company").textOr("");
    // With both missing this returns the empty company, so no stray space appears.
    if (function.empty())
        return company;
    if (company.empty())
        return function;
    return function + " " + company;
}
