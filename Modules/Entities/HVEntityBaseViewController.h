// The base of the screens that show one item of a generic entity module: it holds the entity, its module and
// the event's visit plan, composes the detail table from the module's field sections and the entity's fields,
// counts each opening, and tells its subclass when the entity's place in the visit plan changes. The factory
// picks the screen by the module's type.
#pragma once

#include "Base/UI/HVViewController.h"
#include "Platform/Store/Object.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class HVEntity;
class HVEntityModule;
class HVTableViewSection;
class HVVisit;
class HVVisitModule;

// The screens the factory chooses between.
enum class HVEntityScreenKind { Detail, Abstract, News };

class HVEntityBaseViewController : public HVViewController {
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
    // Told when the entity's visit entry is set or cleared; the screens with visit actions refresh them.
    virtual void updateVisitActions() {}

protected:
    // Runs once, right after construction (make()): the composition, then the opening's statistic.
    virtual void didInitWithEntity();

private:
    std::shared_ptr<HVEntity> entity_;
    std::shared_ptr<HVEntityModule> entityModule_;
    std::shared_ptr<HVVisitModule> visitModule_;
    std::shared_ptr<HVVisit> visit_;
    std::vector<std::shared_ptr<HVTableViewSection>> sections_;
    // Ends itself at teardown.
    store::Observation visitObservation_;
};
