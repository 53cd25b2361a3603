/*
 * Makes table cells from a class name given as text. One map of factories, shared by all callers,
 * starts with the built-in cells; callers can add to it, and a name that yields no cell gets a
 * plain list cell, so the caller need not handle null.
 */
#include "Base/UI/HVCellClassRegistry.h"

#include "Base/UI/HVConferenceCell.h"
#include "Base/UI/HVTableViewCell.h"
#include "Base/UI/HVTableViewFormCells.h"
#include "Base/UI/HVTableViewHeaderCells.h"
#include "Base/UI/HVTableViewVisitCell.h"
#include "Platform/Foundation/Log.h"

#include <map>

namespace {

// Cell must be constructible from a style and a reuse identifier.
template <typename Cell> HVCellFactory factoryOf() {
    return [](ui::TableViewCellStyle style, const std::string& identifier) {
        return std::make_shared<Cell>(style, identifier);
    };
}

std::map<std::string, HVCellFactory, std::less<>>& factories() {
    // Built on the first call, so a registration made during static initialisation already finds
    // the built-in entries.
    static std::map<std::string, HVCellFactory, std::less<>> known = {
        {"HVTableViewCell", factoryOf<HVTableViewCell>()},
        {"HVTableViewCountCell", factoryOf<HVTableViewCountCell>()},
        {"HVTableViewSwitchCell", factoryOf<HVTableViewSwitchCell>()},
        {"HVTableViewAddCell", factoryOf<HVTableViewAddCell>()},
        {"HVTableViewAllCell", factoryOf<HVTableViewAllCell>()},
        {"HVTableViewTextFieldCell", factoryOf<HVTableViewTextFieldCell>()},
        {"HVTableViewTextViewCell", factoryOf<HVTableViewTextViewCell>()},
        {"HVTableViewVisitCell", factoryOf<HVTableViewVisitCell>()},
        {"HVTableViewVisitIconCell", factoryOf<HVTableViewVisitIconCell>()},
        {"HVTableViewVisitCountCell", factoryOf<HVTableViewVisitCountCell>()},
        {"HVVisitToDoCell", factoryOf<HVVisitToDoCell>()},
        {"HVConferenceCell", factoryOf<HVConferenceCell>()},
        {"HVConferenceDayCell", factoryOf<HVConferenceDayCell>()},
    };
    return known;
}

} // namespace

void HVCellClassRegistry::add(const std::string& name, HVCellFactory factory) {
    // A name already present gets the new factory, built-in names included; cells made earlier are
    // unaffected.
    factories()[name] = std::move(factory);
}

bool HVCellClassRegistry::contains(const std::string& name) {
    return factories().count(name) > 0;
}

std::shared_ptr<ui::TableViewCell> HVCellClassRegistry::make(const std::string& name,
                                                             ui::TableViewCellStyle style,
                                                             const std::string& reuseIdentifier) {
    auto& known = factories();
    auto it = known.find(name);
    std::shared_ptr<ui::TableViewCell> cell;
    if (it != known.end() && it->second)
        cell = it->second(style, reuseIdentifier);
    if (!cell) {
        fnd::log("No cell class named {}: a plain list cell stands in", name);
        cell = std::make_shared<HVTableViewCell>(style, reuseIdentifier);
    }
    return cell;
}
