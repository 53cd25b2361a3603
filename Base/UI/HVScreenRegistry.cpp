/*
 * Keeps openers by operation name and page providers by module name. The form of an operation name
 * decides which kind of opener it takes; this is checked when an opener is added, and the stored
 * kind is checked again when it is opened. An open call finds the entry, runs a copy of its opener
 * and returns true, or returns false when there is no entry of that kind.
 */
#include "Base/UI/HVScreenRegistry.h"

#include "Platform/Foundation/Log.h"

namespace {

// The registry is made on first use, so it is there whatever the order in which static objects are
// set up. The reference lets setShared() replace the pointer itself.
std::shared_ptr<HVScreenRegistry>& sharedRegistry() {
    static std::shared_ptr<HVScreenRegistry> registry = std::make_shared<HVScreenRegistry>();
    return registry;
}

const char* kindName(HVScreenRegistry::Kind kind) {
    switch (kind) {
    case HVScreenRegistry::Kind::Plain:
        return "without argument";
    case HVScreenRegistry::Kind::From:
        return "with a from-screen";
    case HVScreenRegistry::Kind::Id:
        return "with an object id";
    case HVScreenRegistry::Kind::Text:
        return "with a text";
    }
    return "";
}

} // namespace

// The match is case-sensitive: "showItemWithId:fromViewController:" is Id,
// "showListFromViewController:" is From, "showUrl:fromViewController:" is Text and "showMenu" is
// Plain. The test for a bare colon must stay behind the two endings, since they contain colons
// too.
HVScreenRegistry::Kind HVScreenRegistry::kindOfOperation(std::string_view name) {
    if (name.ends_with("Id:fromViewController:"))
        return Kind::Id;
    if (name.ends_with("FromViewController:"))
        return Kind::From;
    if (name.find(':') != std::string_view::npos)
        return Kind::Text;
    return Kind::Plain;
}

std::shared_ptr<HVScreenRegistry> HVScreenRegistry::shared() {
    return sharedRegistry();
}

void HVScreenRegistry::setShared(std::shared_ptr<HVScreenRegistry> registry) {
    // Null installs a new, empty registry, so shared() always has one to return. Whoever still
    // holds the former pointer keeps the former registry.
    sharedRegistry() = registry ? std::move(registry) : std::make_shared<HVScreenRegistry>();
}

bool HVScreenRegistry::insert(const std::string& name, Kind kind, Entry entry) {
    // An id opener under "showMenu" is refused here, because a name without a colon is Plain; an
    // entry already there stays.
    if (kindOfOperation(name) != kind) {
        fnd::log("Screen registry: \"{}\" is an operation {}, not {}", name, kindName(kindOfOperation(name)),
                 kindName(kind));
        return false;
    }
    // Adding under a name already in use replaces its opener.
    operations_[name] = std::move(entry);
    return true;
}

bool HVScreenRegistry::add(const std::string& name, HVOpener opener) {
    return insert(name, Kind::Plain, std::move(opener));
}

bool HVScreenRegistry::add(const std::string& name, HVFromOpener opener) {
    return insert(name, Kind::From, std::move(opener));
}

bool HVScreenRegistry::add(const std::string& name, HVIdOpener opener) {
    return insert(name, Kind::Id, std::move(opener));
}

bool HVScreenRegistry::add(const std::string& name, HVTextOpener opener) {
    return insert(name, Kind::Text, std::move(opener));
}

void HVScreenRegistry::remove(const std::string& name) {
    if (auto it = operations_.find(name); it != operations_.end())
        operations_.erase(it);
}

bool HVScreenRegistry::contains(const std::string& name) const {
    return operations_.find(name) != operations_.end();
}

std::vector<std::string> HVScreenRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& entry : operations_)
        out.push_back(entry.first);
    return out;
}

const HVScreenRegistry::Entry* HVScreenRegistry::find(const std::string& name, Kind kind) {
    auto it = operations_.find(name);
    // The variant's index is compared with the number of the kind, so the alternatives of Entry
    // and the values of Kind must keep the same order. An entry of another kind is reported as
    // missing too.
    if (it == operations_.end() || it->second.index() != static_cast<std::size_t>(kind)) {
        reportMissing(name);
        return nullptr;
    }
    return &it->second;
}

void HVScreenRegistry::reportMissing(const std::string& name) {
    // The insertion succeeds only for a name not yet in the set, so repeated misses of one name
    // are logged once.
    if (reported_.insert(name).second)
        fnd::log("No screen registered for \"{}\"", name);
}

// Each opener is copied before it runs: it may replace or remove its own entry.
bool HVScreenRegistry::open(const std::string& name, HVViewController& caller) {
    const Entry* entry = find(name, Kind::Plain);
    if (!entry)
        return false;
    // The lookup has matched the kind, so std::get finds the alternative it asks for and does not
    // throw.
    auto opener = std::get<HVOpener>(*entry);
    opener(caller);
    // True says that an opener ran, not that it showed a screen.
    return true;
}

bool HVScreenRegistry::open(const std::string& name, HVViewController& caller, HVViewController* from) {
    const Entry* entry = find(name, Kind::From);
    if (!entry)
        return false;
    auto opener = std::get<HVFromOpener>(*entry);
    opener(caller, from);
    return true;
}

bool HVScreenRegistry::openWithId(const std::string& name, HVViewController& caller, std::int64_t objectId,
                                  HVViewController* from) {
    const Entry* entry = find(name, Kind::Id);
    if (!entry)
        return false;
    auto opener = std::get<HVIdOpener>(*entry);
    opener(caller, objectId, from);
    return true;
}

bool HVScreenRegistry::openWithText(const std::string& name, HVViewController& caller,
                                    const std::string& text, HVViewController* from) {
    const Entry* entry = find(name, Kind::Text);
    if (!entry)
        return false;
    auto opener = std::get<HVTextOpener>(*entry);
    opener(caller, text, from);
    return true;
}

void HVScreenRegistry::addPages(const std::string& moduleName, HVPagesProvider provider) {
    pages_[moduleName] = std::move(provider);
}

void HVScreenRegistry::removePages(const std::string& moduleName) {
    if (auto it = pages_.find(moduleName); it != pages_.end())
        pages_.erase(it);
}

HVPagesProvider HVScreenRegistry::pages(const std::string& moduleName) const {
    auto it = pages_.find(moduleName);
    // An unknown module gives a default-made provider. The result is returned by value, so it does
    // not depend on the entry staying in the map.
    return it == pages_.end() ? HVPagesProvider() : it->second;
}
