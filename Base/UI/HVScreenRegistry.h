// The screens the module libraries provide, found by the operation names the module dispatch, the links and
// the ad targets perform ("goToExhibitor", "goToExhibitorId:fromViewController:", ...), the pages of the
// modules with several pages and the event's menu. Each module library fills it from one function
// (registerMenuScreens, registerCatalogueScreens, ...) that sarvik::installScreens calls at start, so that a
// module opens another module's screen without including it. Filled at start and read on the main thread.
//
// Besides the named operations, which are the dispatch of the menu's links and the ad targets, it holds typed
// slots: one opener per slot type (a map screen for some pins, the note screen of an item, ...), installed by
// the module that owns the screen and asked for by the screens that open it. A slot type names the opener's
// signature and what the log calls the screen when nothing is installed:
//
//     struct HVMapScreenSlot {
//         using Opener = std::function<std::shared_ptr<HVViewController>(const HVMapScreenContents&)>;
//         static constexpr const char* what = "the map screen";
//     };
//     registry.install<HVMapScreenSlot>(makeMapScreen);                    // the map module
//     auto screen = HVScreenRegistry::shared()->make<HVMapScreenSlot>(contents); // a caller
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

class HVViewController;
namespace store {
class Object;
}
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
// A new, unshown screen for one stored item: its card, or the screen of a generic entity.
using HVItemScreenMaker = std::function<std::shared_ptr<HVViewController>(const std::shared_ptr<store::Object>& item)>;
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

    // The screens of single stored items, by the item's entity name ("HVExhibitor", "HVConference",
    // "HVSpeaker", "HVProduct", "HVEntity"): link rows and linked sections make them without knowing which
    // module owns them. An empty maker removes the entry.
    void setItemScreenMaker(const std::string& entityName, HVItemScreenMaker maker);
    bool hasItemScreenMaker(const std::string& entityName) const;
    // The screen the maker of the item's entity makes; null for no item, for an item of an entity without
    // maker (its name logged once) or when the maker makes none.
    std::shared_ptr<HVViewController> itemScreen(const std::shared_ptr<store::Object>& item);

    // The event's menu.
    void setMenuFactory(HVMenuFactory factory) { menuFactory_ = std::move(factory); }
    const HVMenuFactory& menuFactory() const { return menuFactory_; }

    // Typed slots, each of them with one opener per key (most slots use the empty key; the cards have one
    // per entity name). An empty opener empties the slot.
    template <class Slot>
    void install(typename Slot::Opener opener) {
        install<Slot>(std::string(), std::move(opener));
    }
    template <class Slot>
    void install(const std::string& key, typename Slot::Opener opener) {
        SlotKey slotKey{std::type_index(typeid(Slot)), key};
        if (opener)
            slots_[std::move(slotKey)] = std::move(opener);
        else
            slots_.erase(slotKey);
    }
    // The installed opener, or null.
    template <class Slot>
    const typename Slot::Opener* opener(const std::string& key = {}) const {
        auto it = slots_.find(SlotKey{std::type_index(typeid(Slot)), key});
        return it == slots_.end() ? nullptr : std::any_cast<typename Slot::Opener>(&it->second);
    }
    // Runs the slot's opener (a copy: it may replace itself) and returns what it returns; a void opener
    // gives true. Without an opener the slot's `what` is logged once and the result is empty (null, false).
    template <class Slot, class... Args>
    [[nodiscard]] auto make(Args&&... args) {
        return makeFor<Slot>(std::string(), std::forward<Args>(args)...);
    }
    template <class Slot, class... Args>
    [[nodiscard]] auto makeFor(const std::string& key, Args&&... args) {
        using Result = std::invoke_result_t<const typename Slot::Opener&, Args&&...>;
        const auto* installed = opener<Slot>(key);
        if (!installed)
            reportMissing(key.empty() ? std::string(Slot::what) : std::string(Slot::what) + " of " + key);
        if constexpr (std::is_void_v<Result>) {
            if (!installed)
                return false;
            auto run = *installed;
            run(std::forward<Args>(args)...);
            return true;
        } else {
            if (!installed)
                return Result{};
            auto run = *installed;
            return run(std::forward<Args>(args)...);
        }
    }

private:
    using SlotKey = std::pair<std::type_index, std::string>;
    using Entry = std::variant<HVOpener, HVFromOpener, HVIdOpener, HVTextOpener>;
    bool insert(const std::string& name, Kind kind, Entry entry);
    const Entry* find(const std::string& name, Kind kind);

    std::map<std::string, Entry, std::less<>> operations_;
    std::map<std::string, HVPagesProvider, std::less<>> pages_;
    std::set<std::string, std::less<>> reported_;
    std::map<std::string, HVItemScreenMaker, std::less<>> itemScreenMakers_;
    HVMenuFactory menuFactory_;
    std::map<SlotKey, std::any> slots_;
};
