// What an entity screen does with its module's actions: header buttons and options-panel entries, the two
// switches of the abstract reader, the note and the visit-plan toggle behind the visit-account log-in.
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVFieldAction.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/UI/HVNoteOpener.h"
#include "Base/UI/HVVisitOptionAnimation.h"
#include "Modules/Entities/HVEntityBaseViewController.h"
#include "Modules/Entities/HVEntityVisitPlanning.h"
#include "Modules/Entities/HVFieldActionOption.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Looks for the word at any position, so it may sit inside a longer setting. Just the params side
// is lowered, hence the word itself must stay in lower case; the cast keeps std::tolower defined
// for bytes above 127.
bool containsStabilo(const std::string& params) {
    static const std::string word = "stabilo";
    auto found = std::search(params.begin(), params.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return found != params.end();
}

// The pitch is one button height plus one margin, 30 + 8, so stacked rows stand 8 points apart.
// Change the three values together.
constexpr double rowPitch = 38;
constexpr double margin = 8;
constexpr double buttonHeight = 30;

} // namespace

bool HVEntityBaseViewController::isKiosk() const {
    auto running = event();
    return running && running->borneValue();
}

// Looks the entity up again by its identifier, since entity_ may point to a record deleted in the
// meantime. Null means there is nothing left to act on, and both addToVisit and goToNote stop
// there.
std::shared_ptr<HVEntity> HVEntityBaseViewController::currentEntity() const {
    auto context = services()->managedObjectContext();
    if (!entity_ || !context || entity_->isDeleted())
        return nullptr;
    auto found = std::dynamic_pointer_cast<HVEntity>(context->existingObjectWithID(entity_->objectID()));
    return found && !found->isDeleted() ? found : nullptr;
}

// MARK: Loading

double HVEntityBaseViewController::loadActionsWithEntity(const std::shared_ptr<HVEntity>& entity,
                                                         const ui::Rect& headerFrame) {
    actionButtons_.clear();
    actionOptions_.clear();
    auto module = entity ? entity->module() : nullptr;
    if (!module)
        return 0;
    auto actions = module->actions();
    // Stable, so actions of equal priority keep the order in which the module lists them.
    std::stable_sort(actions.begin(), actions.end(),
                     [](const auto& a, const auto& b) { return a->prioValue() < b->prioValue(); });
    bool kiosk = isKiosk();
    std::vector<std::shared_ptr<HVFieldAction>> buttons;
    for (const auto& action : actions) {
        const std::string type = action->type();
        if (kiosk && (type == "fav" || type == "note"))
            continue;
        // The toggle needs a visit to write to, so without one the action is left out altogether.
        if (type == "fav" && !visit_)
            continue;
        // Read before the placement is looked at, so a note with this setting turns the flag on
        // wherever it is placed, but after the kiosk test, so a kiosk's note does not.
        if (type == "note" && containsStabilo(action->params()))
            fieldNoteEnabled_ = true;
        std::int32_t where = action->whereValue();
        // Placement 0 shows nothing and at most sets a switch, 2 goes to the options panel, and
        // other values become header buttons.
        if (where == 0) {
            if (type == "toc")
                tableOfContentEnabled_ = true;
        } else if (where == 2) {
            loadOptionWithAction(action);
        } else {
            buttons.push_back(action);
        }
    }
    // A second pass, because a frame depends on the total number of buttons. The lowest bottom
    // edge gives the height: 46 for one row, 84 for two.
    double height = 0;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        height = std::max(height, loadButtonWithAction(buttons[i], i, buttons.size(), headerFrame));
    return height;
}

// Lays buttons out three to a row, except that a single leftover takes the third button of the row
// above as its neighbour. With 4 buttons, index 2 moves to row 1, column 0 and index 3 to row 1,
// column 1, giving 2 + 2; with 7 the rows hold 3, 2 and 2. The count must be greater than the
// index.
ui::Rect HVEntityBaseViewController::actionButtonFrame(std::size_t index, std::size_t count, double width) {
    std::size_t column = index % 3;
    std::size_t row = index / 3;
    std::size_t rows = (count + 2) / 3;
    std::size_t perRow = rows == 1 ? count : 3;
    if (rows >= 2) {
        std::size_t last = count - 3 * (rows - 1);
        if (row == rows - 1) {
            perRow = last;
            // A lone last button joins the one moved down from the row above: two columns.
            if (last == 1) {
                perRow = 2;
                column = 1;
            }
        } else if (row == rows - 2 && last == 1) {
            perRow = 2;
            if (column == 2) {
                column = 0;
                row = rows - 1;
            }
        }
    }
    double columnWidth = width / static_cast<double>(perRow);
    double x = static_cast<double>(column) * columnWidth + margin;
    double w = columnWidth - 2 * margin;
    // Without this, neighbours would stand two margins apart. In a width of 300 the three columns
    // run from 8 to 92, 100 to 200 and 208 to 292, the middle one growing on both sides.
    if (perRow == 3 && column == 1) {
        x -= margin;
        w += 2 * margin;
    } else if (perRow < 3 && column != 0) {
        // With two columns the second grows to the left: in a width of 320 they run from 8 to 152
        // and from 160 to 312.
        x -= margin;
        w += margin;
    }
    double y = static_cast<double>(row) * rowPitch + margin;
    // Outward to whole points.
    double left = std::floor(x), top = std::floor(y);
    return {left, top, std::ceil(x + w) - left, std::ceil(y + buttonHeight) - top};
}

double HVEntityBaseViewController::loadButtonWithAction(const std::shared_ptr<HVFieldAction>& action,
                                                        std::size_t index, std::size_t count,
                                                        const ui::Rect& headerFrame) {
    ui::Rect frame = actionButtonFrame(index, count, headerFrame.width());
    auto button = std::make_shared<HVFieldActionButton>(frame, action, entity_);
    // Weak, because the screen holds the button through actionButtons_ and a strong link back
    // would keep both alive.
    button->setDelegate(std::weak_ptr<HVFieldActionButtonDelegate>(fnd::sharedSelf(this)));
    actionButtons_.push_back(button);
    return frame.maxY() + margin;
}

void HVEntityBaseViewController::loadOptionWithAction(const std::shared_ptr<HVFieldAction>& action) {
    auto self = fnd::sharedSelf(this);
    auto option = HVFieldActionOption::optionWithFieldAction(
        action, entity_, HVOptionAction::bind(self, &HVEntityBaseViewController::performActionWithOption));
    // The same object goes into both lists: the panel offers it, and updateVisitActions finds it
    // again through actionOptions_.
    actionOptions_.push_back(option);
    options.customOptions()->options().push_back(option);
}

// MARK: Taps

void HVEntityBaseViewController::fieldActionButtonDidTapButton(HVFieldActionButton& control, ui::Button&) {
    performAction(control.fieldActionID());
}

void HVEntityBaseViewController::performActionWithOption(const HVOptionParameter& parameter) {
    auto option = std::dynamic_pointer_cast<HVFieldActionOption>(parameter.option());
    if (option)
        performAction(option->fieldActionID());
}

void HVEntityBaseViewController::performAction(const store::ObjectID& actionID) {
    // Buttons and options hand over an identifier, so the action is resolved at the moment of the
    // tap and one that is gone does nothing.
    auto action = currentFieldAction(actionID);
    if (!action)
        return;
    const std::string type = action->type();
    if (type == "note")
        goToNote();
    else if (type == "fav")
        addToVisitFromObject();
}

// MARK: Visit plan

void HVEntityBaseViewController::addToVisitFromObject() {
    // When a log-in is needed the toggle waits: the form reports to didAuthenticate, which then
    // calls addToVisit.
    if (visitAccountNeedsAuthentication(event().get()))
        showAuthenticationViewControllerWithDelegate(
            std::weak_ptr<HVAuthenticationViewControllerDelegate>(fnd::sharedSelf(this)));
    else
        addToVisit();
}

void HVEntityBaseViewController::didAuthenticate(ui::ViewController*, const std::shared_ptr<HVAccount>& account) {
    auto accountModule = account ? account->module() : nullptr;
    // A log-in to an account of another module leaves the plan as it is.
    if (accountModule && accountModule->name() == "visit")
        addToVisit();
}

void HVEntityBaseViewController::addToVisit() {
    // Found again: the entity may have gone while the log-in form was up.
    auto entity = currentEntity();
    auto context = services()->managedObjectContext();
    if (!entity || !context)
        return;
    toggleEntityInVisit(*context, entity, visit_);
}

void HVEntityBaseViewController::updateVisitActions() {
    if (!entity_)
        return;
    // Read from the entity as it stands, so the plan must already hold the change when this runs:
    // it decides the option's look and whether the animation counts 1 or -1.
    bool inVisit = entity_->visit() != nullptr;
    auto button = std::find_if(actionButtons_.begin(), actionButtons_.end(),
                               [](const auto& b) { return b->actionType() == "fav"; });
    if (button != actionButtons_.end())
        (*button)->startVisitAnimationWithEntity(*entity_);
    auto option = std::find_if(actionOptions_.begin(), actionOptions_.end(),
                               [](const auto& o) { return o->actionType() == "fav"; });
    if (option != actionOptions_.end()) {
        (*option)->configureFavWithVisit(inVisit);
        startVisitAnimFromOption(*this, option->get(), inVisit ? 1 : -1);
    }
}

// MARK: Note

void HVEntityBaseViewController::goToNote() {
    auto entity = currentEntity();
    if (!entity)
        return;
    if (auto screen = noteViewControllerForEntity(*this, entity))
        pushScreen(screen, this);
}
