/*
 * Splits the menu's single set of buttons into two rows by their top flag and rebuilds those rows
 * from JSON. parseJSON picks the method for the format version; both methods run the common module
 * parse, map the menu's attributes, then replace each row whose array is present. Every new button
 * passes through parseButtonJSON, which attaches it only once it has parsed.
 */
#include "Base/Model/HVMenuModule.h"

#include "Base/Model/HVDefaultDesignMenu.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"

namespace {

std::vector<std::shared_ptr<HVMenuButton>> buttonsWhere(const HVMenuModule& menu, bool top) {
    std::vector<std::shared_ptr<HVMenuButton>> out;
    for (auto& button : menu.moduleButtons())
        if (button->topValue() == top)
            out.push_back(std::move(button));
    return out;
}

} // namespace

std::vector<std::shared_ptr<HVMenuButton>> HVMenuModule::menuButtons() const {
    return buttonsWhere(*this, false);
}

std::vector<std::shared_ptr<HVMenuButton>> HVMenuModule::topButtons() const {
    return buttonsWhere(*this, true);
}

bool HVMenuModule::containsModuleNamed(std::string_view name) const {
    // On an event whose borne flag is set, "visit" is refused before the buttons are searched, so
    // even a button for it does not count. HVModule::activated relies on this answer.
    if (name == "visit") {
        auto event = this->event();
        if (event && event->borneValue())
            return false;
    }
    for (const auto& button : moduleButtons())
        if (button->module() == name)
            return true;
    return false;
}

bool HVMenuModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                             std::optional<HVError>* error) {
    using Method =
        bool (HVMenuModule::*)(const fnd::Value&, ImportOperation*, unsigned, std::optional<HVError>*);
    return invokeParsingMethod(
        *this, entityName(),
        {VersionedMethod<Method>{3, &HVMenuModule::v3_parseJSON}, {4, &HVMenuModule::v4_parseJSON}}, version,
        error, json, parser);
}

void HVMenuModule::removeButtons(bool top) {
    // Removed buttons are deleted: nothing else refers to them.
    for (const auto& button : buttonsWhere(*this, top))
        context()->deleteObject(button);
}

bool HVMenuModule::v3_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                std::optional<HVError>* error) {
    if (!HVModule::parseJSON(json, parser, version, error))
        return false;
    // The common parse returns true for a cancelled import before it checks the JSON's type, so
    // the check is needed here too.
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    const MapperOptionTable options{{"lines", MapperOptions::renamed("linesCount")}};
    if (!mapJSON(json, *this, &options, version, error))
        return false;
    // Each row is handled on its own: a missing or non-array list keeps the buttons already stored
    // for that row.
    for (bool top : {false, true}) {
        const auto& list = json[top ? "topbuttons" : "buttons"];
        if (!list.isArray())
            continue;
        // Old buttons must go before the new ones are added, since both carry the same top flag
        // and a later removal would delete the new ones too. If an element then fails, the old row
        // is already gone.
        removeButtons(top);
        int index = 0;
        // Buttons are numbered from 0 within their row by their place in the array; index++ also
        // advances for the call that fails, but the parse stops there.
        for (const auto& element : list.asArray())
            if (!parseButtonJSON(element, top, index++, parser, version, error))
                return false;
    }
    return true;
}

bool HVMenuModule::v4_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                std::optional<HVError>* error) {
    if (!HVModule::parseJSON(json, parser, version, error))
        return false;
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    const MapperOptionTable options{{"_id", MapperOptions::renamed("id")}};
    if (!mapJSON(json, *this, &options, version, error))
        return false;
    // In this version the layout sits in its own "template" dictionary, which is required: without
    // it the parse fails before any button is touched.
    const auto& templateJSON = json["template"];
    if (!templateJSON.isDictionary())
        return failParsing(entityName(), json, error);
    const MapperOptionTable templateOptions{{"lines", MapperOptions::renamed("linesCount")}};
    if (!mapJSON(templateJSON, *this, &templateOptions, version, error))
        return false;
    // The colours and the background image belong to the event's design menu rather than to this
    // module, so they are skipped when the module has no event.
    if (auto event = this->event()) {
        auto design = event->ensureDesignMenu();
        // As they come: an absent member clears its colour or image.
        auto text = [&](const char* key) {
            // A member that is missing or not text becomes an empty Value, and the setters below
            // then overwrite the former setting with it.
            return templateJSON[key].isText() ? templateJSON[key] : fnd::Value();
        };
        design->setContentBgColor(text("bgColor"));
        design->setContentBgImage(text("bgImage"));
        design->setContentTxtColor(text("textColor"));
        design->setContentSelectionColor(text("selectedColor"));
    }
    if (const auto& list = json["buttons"]; list.isArray()) {
        removeButtons(false);
        // With -1 no position is set here, so the order comes from the button's own JSON, where
        // "prio" is mapped to index. The top row below is still numbered by position.
        for (const auto& element : list.asArray())
            if (!parseButtonJSON(element, false, -1, parser, version, error))
                return false;
    }
    if (const auto& list = json["topButtons"]; list.isArray()) {
        removeButtons(true);
        int index = 0;
        for (const auto& element : list.asArray())
            if (!parseButtonJSON(element, true, index++, parser, version, error))
                return false;
    }
    return true;
}

bool HVMenuModule::parseButtonJSON(const fnd::Value& json, bool top, int index, ImportOperation* parser,
                                   unsigned version, std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    auto button = HVMenuButton::insertInManagedObjectContext(*context());
    // The flag and index are set before the button's own parse, so an index mapped from its JSON
    // is written after the position and replaces it.
    button->setTopValue(top);
    if (index >= 0)
        button->setIndexValue(index);
    if (!button->parseJSON(json, parser, version, error)) {
        // Not attached, and not left behind in the store either.
        context()->deleteObject(button);
        return false;
    }
    addModuleButtonsObject(button);
    return true;
}
