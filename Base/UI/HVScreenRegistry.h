// The screens the module libraries provide, found by the operation names the module dispatch, the links and
// the ad targets perform ("goToExhibitor", "goToExhibitorId:fromViewController:", ...), the pages of the
// modules with several pages and the event's menu. Each module library fills it from one function
// (registerMenuScreens, registerCatalogueScreens, ...) that sarvik::installScreens calls at start, so that a
// module opens another module's screen without including it. Filled at start and read on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class HVViewController;
namespace ui {
class ViewController;
}

// The four shapes of an operation; the name says which one it is.
// "goToExhibitor": opens from the calling screen.
using HVOpener = std::function<void(HVViewController& caller)>;
// "goToExhibitorFromViewController:", "goToSchedulerNowFromViewController:": pushes from the from-screen.
using HVFromOpener = std::function<void(HVViewController& caller, HVViewController* from)>;
// "goToExhibitorId:fromViewController:": one object by its number, pushed from the from-screen.
using HVIdOpener =
    std::function<void(HVViewController& caller, std::int64_t objectId, HVViewController* from)>;
// "goToWebUrl:fromViewController:", "goToEntityWithId:", "goToEntityModuleWithId:": a text argument (a URL,
// an identifier).
using HVTextOpener =
    std::function<void(HVViewController& caller, const std::string& text, HVViewController* from)>;
// The pages of a module with several pages ("info", "media", "live"), in the order the tabs show them.
using HVPagesProvider = std::function<std::vector<std::shared_ptr<HVViewController>>(HVViewController& menu)>;
// The event's menu for the menu module's type ("grid", "modern", ...).
using HVMenuFactory = std::function<std::shared_ptr<ui::ViewController>(const std::string& type)>;

class HVScreenRegistry {
public:
    enum class Kind { Plain, From, Id, Text };
    // The shape an operation of that name takes: "...Id:fromViewController:" Id, "...FromViewController:"
    // From, another name with a colon Text, a name without one Plain.
    static Kind kindOfOperation(std::string_view name);

    // The registry the application uses; never null. Tests install a fresh one.
    static std::shared_ptr<HVScreenRegistry> shared();
    static void setShared(std::shared_ptr<HVScreenRegistry> registry);

    // Registers an operation; a later one replaces an earlier one of the same name. An opener whose shape
    // does not match the name is refused and logged; whether it was taken.
    bool add(const std::string& name, HVOpener opener);
    bool add(const std::string& name, HVFromOpener opener);
    bool add(const std::string& name, HVIdOpener opener);
    bool add(const std::string& name, HVTextOpener opener);
    void remove(const std::string& name);
    bool contains(const std::string& name) const;
    // Every registered operation name, sorted.
    std::vector<std::string> names() const;

    // Runs the operation of that name and shape; false, and the name logged the first time, when none is
    // registered.
    bool open(const std::string& name, HVViewController& caller);
    bool open(const std::string& name, HVViewController& caller, HVViewController* from);
    bool openWithId(const std::string& name, HVViewController& caller, std::int64_t objectId,
                    HVViewController* from);
    bool openWithText(const std::string& name, HVViewController& caller, const std::string& text,
                      HVViewController* from);
    // Logs the name once per registry: a screen that is asked for and not there.
    void reportMissing(const std::string& name);

    // Pages of a module with several pages, by module name ("info", "media", "live").
    void addPages(const std::string& moduleName, HVPagesProvider provider);
    void removePages(const std::string& moduleName);
    HVPagesProvider pages(const std::string& moduleName) const;

    // The event's menu.
    void setMenuFactory(HVMenuFactory factory) { menuFactory_ = std::move(factory); }
    const HVMenuFactory& menuFactory() const { return menuFactory_; }

private:
    using Entry = std::variant<HVOpener, HVFromOpener, HVIdOpener, HVTextOpener>;
    bool insert(const std::string& name, Kind kind, Entry entry);
    const Entry* find(const std::string& name, Kind kind);

    std::map<std::string, Entry, std::less<>> operations_;
    std::map<std::string, HVPagesProvider, std::less<>> pages_;
    std::set<std::string, std::less<>> reported_;
    HVMenuFactory menuFactory_;
};
