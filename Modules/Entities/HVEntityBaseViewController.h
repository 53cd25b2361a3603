// The base of the screens that show one item of a generic entity module: it holds the entity, its module and
// the event's visit plan, composes the detail table from the module's field sections and the entity's fields,
// counts each opening, and turns the module's actions into header buttons and options-panel entries (the
// note, the visit-plan toggle behind the visit-account log-in, the reader's two switches). The factory picks
// the screen by the module's type.
#pragma once

#include "Base/UI/HVAuthenticationGate.h"
#include "Base/UI/HVViewController.h"
#include "Modules/Entities/HVFieldActionButton.h"
#include "Platform/Store/Object.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class HVEntity;
class HVEntityModule;
class HVEvent;
class HVFieldAction;
class HVFieldActionOption;
class HVOptionParameter;
class HVTableViewSection;
class HVVisit;
class HVVisitModule;

// The screens the factory chooses between.
enum class HVEntityScreenKind { Detail, Abstract, News };

class HVEntityBaseViewController : public HVViewController,
                                   public HVFieldActionButtonDelegate,
                                   public HVAuthenticationViewControllerDelegate {
public:
    using ScreenMaker =
        std::function<std::shared_ptr<HVEntityBaseViewController>(const std::shared_ptr<HVEntity>& entity)>;

    // The kind of screen for a module type: "abstract" and "news" exactly (letter case counts), the plain
    // detail screen for anything else.
    static HVEntityScreenKind screenKindForModuleType(std::string_view type);
    // The screen classes install their maker when the module registers its screens; an empty one removes it.
    static void setScreenMaker(HVEntityScreenKind kind, ScreenMaker maker);
    // A new, unshown screen of that kind for the entity; null for no entity or no maker of that kind.
    static std::shared_ptr<HVEntityBaseViewController> screenOfKind(HVEntityScreenKind kind,
                                                                    const std::shared_ptr<HVEntity>& entity);
    // A new, unshown screen for the entity, chosen by its module's type.
    static std::shared_ptr<HVEntityBaseViewController> entityViewControllerWithEntity(
        const std::shared_ptr<HVEntity>& entity);

    // Makes a screen of a subclass and runs what follows its construction: the composition (a hook) and the
    // opening's statistic. Screens are made only through here.
    template <typename Screen, typename... Args>
    static std::shared_ptr<Screen> make(const std::shared_ptr<HVEntity>& entity, Args&&... args) {
        auto screen = std::make_shared<Screen>(entity, std::forward<Args>(args)...);
        static_cast<HVEntityBaseViewController&>(*screen).didInitWithEntity();
        return screen;
    }

    // The visit module and plan of the event, the entity and its module, the title of the module, and the
    // observation of the entity's visit entry. Use make().
    explicit HVEntityBaseViewController(std::shared_ptr<HVEntity> entity);
    ~HVEntityBaseViewController() override;

    const std::shared_ptr<HVEntity>& entity() const { return entity_; }
    void setEntity(std::shared_ptr<HVEntity> entity) { entity_ = std::move(entity); }
    // The entity's module, kept here: every reader of module() sees it, while the screen's design stays the
    // event's default one.
    std::shared_ptr<HVModule> module() const override;
    void setModule(std::shared_ptr<HVModule> module) override;
    const std::shared_ptr<HVEntityModule>& entityModule() const { return entityModule_; }
    const std::shared_ptr<HVVisitModule>& visitModule() const { return visitModule_; }
    void setVisitModule(std::shared_ptr<HVVisitModule> module) { visitModule_ = std::move(module); }
    const std::shared_ptr<HVVisit>& visit() const { return visit_; }
    void setVisit(std::shared_ptr<HVVisit> visit) { visit_ = std::move(visit); }
    // The composed detail table: sections in display order, each with its entity rows.
    const std::vector<std::shared_ptr<HVTableViewSection>>& sections() const { return sections_; }
    std::vector<std::shared_ptr<HVTableViewSection>>& sections() { return sections_; }
    void setSections(std::vector<std::shared_ptr<HVTableViewSection>> sections) { sections_ = std::move(sections); }

    // Composes the sections: the module's field sections by priority, in each the entity's fields of that
    // section by their description's priority, one row each; empty rows and sections without rows are left
    // out. A subclass that overrides it calls this first and then works on the sections.
    virtual void loadSectionsAndFields();
    // Told when the entity's visit entry is set or cleared: the first "fav" button spins into its new state,
    // the first "fav" entry takes it and the badge flies from it to the visit entry (+1 or -1).
    virtual void updateVisitActions();

    // Actions (HVEntityBaseViewControllerActions.cpp).
    // Makes the controls of the module's actions by priority: entries for `where` 2, header buttons for
    // other places but 0, the two switches; "fav" and "note" not in kiosk mode, "fav" only with a visit. The
    // height the header buttons need under the header (0 without any).
    double loadActionsWithEntity(const std::shared_ptr<HVEntity>& entity, const ui::Rect& headerFrame);
    // The entity's dates that exist, start first, in the event's medium day format joined by " - "; a start
    // and an end on the same day read as that one day. Empty without dates.
    static std::string datesTextForEntity(const HVEvent* event, const HVEntity& entity);
    // Button i of n in rows of at most three (the last two rows 2 + 2 rather than 3 + 1); its bottom + 8.
    double loadButtonWithAction(const std::shared_ptr<HVFieldAction>& action, std::size_t index, std::size_t count,
                                const ui::Rect& headerFrame);
    // Where button i of n goes in an action area of that width.
    static ui::Rect actionButtonFrame(std::size_t index, std::size_t count, double width);
    void loadOptionWithAction(const std::shared_ptr<HVFieldAction>& action);
    const std::vector<std::shared_ptr<HVFieldActionButton>>& actionButtons() const { return actionButtons_; }
    const std::vector<std::shared_ptr<HVFieldActionOption>>& actionOptions() const { return actionOptions_; }
    bool fieldNoteEnabled() const { return fieldNoteEnabled_; }
    bool tableOfContentEnabled() const { return tableOfContentEnabled_; }

    void fieldActionButtonDidTapButton(HVFieldActionButton& control, ui::Button& button) override;
    void performActionWithOption(const HVOptionParameter& option);
    // The visit-plan toggle, after the visit account's log-in when it has not logged in yet.
    void addToVisitFromObject();
    // Takes the entity out of the visit plan, or puts it in (unsaved: the screen saves when it goes).
    void addToVisit();
    // The entity's note screen, its note made when it has none.
    void goToNote();
    void didAuthenticate(ui::ViewController* form, const std::shared_ptr<HVAccount>& account) override;

protected:
    // Runs once, right after construction (make()): the composition, then the opening's statistic.
    virtual void didInitWithEntity();

    // Kiosk mode: the event's "borne" flag.
    bool isKiosk() const;
    // The entity again from its identifier in the event's main context; none once it was deleted.
    std::shared_ptr<HVEntity> currentEntity() const;

private:
    // Runs the action of that identifier by its type; nothing once it was deleted.
    void performAction(const store::ObjectID& actionID);

    std::shared_ptr<HVEntity> entity_;
    std::shared_ptr<HVEntityModule> entityModule_;
    std::shared_ptr<HVVisitModule> visitModule_;
    std::shared_ptr<HVVisit> visit_;
    std::vector<std::shared_ptr<HVTableViewSection>> sections_;
    std::vector<std::shared_ptr<HVFieldActionButton>> actionButtons_;
    std::vector<std::shared_ptr<HVFieldActionOption>> actionOptions_;
    bool fieldNoteEnabled_ = false;
    bool tableOfContentEnabled_ = false;
    // Ends itself at teardown.
    store::Observation visitObservation_;
};
