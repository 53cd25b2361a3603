// The application's one analytics manager: page, click, advertisement and search tags for the event's site.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {
class Reachability;
}

// Letters lose their accents; what has no ASCII form becomes "?".
std::string asciiStringFromUTF8(std::string_view text);

// Used on the main thread. Nothing is sent before the event has given its site.
class HVXitiManager {
public:
    static HVXitiManager& sharedManager();

    // Configures the tags for the event; ignored unless both are non-empty (and the subdomain is a plain
    // host label: it becomes part of the collection host's name).
    static void setSiteId(const std::string& siteId, const std::string& subdomain);

    void sendPageWithName(const std::optional<std::string>& name, std::uint64_t subsite,
                          const std::vector<std::string>& categories = {});
    void sendClickWithName(const std::optional<std::string>& name, int type, std::uint64_t subsite,
                           const std::vector<std::string>& categories = {});
    // display: an impression, else a click. The categories are not sent.
    void sendAdvertisementWithName(const std::string& name, const std::string& type,
                                   const std::string& target, bool portrait, bool display,
                                   const std::string& moduleName,
                                   const std::vector<std::string>& categories = {});
    void sendSearchWithText(const std::string& text, std::int64_t resultCount);

    bool shouldSend() const;
    // Module name to subsite number as text; "15" for names outside the table.
    std::string subsiteWithModuleName(const std::string& moduleName) const;
    // What names an ad's target in an advertisement hit.
    std::string targetWithName(const std::string& target, const std::string& type) const;
    const std::map<std::string, std::uint64_t>& subsites() const { return subsites_; }
    const std::shared_ptr<net::Reachability>& reach() const { return reach_; }

    // Names the item of the open event's module `type` ("exhibitor", "scheduler", "speaker", "product") whose
    // id is `id`; installed by whoever holds the running event.
    using ItemNameResolver =
        std::function<std::optional<std::string>(const std::string& type, const std::string& id)>;
    void setItemNameResolver(ItemNameResolver resolver) { itemNameResolver_ = std::move(resolver); }

    // "category::...::name", every part folded to ASCII.
    static std::string pageName(const std::optional<std::string>& name,
                                const std::vector<std::string>& categories);

private:
    HVXitiManager();
    void configure(const std::string& siteId, const std::string& subdomain);

    std::map<std::string, std::uint64_t> subsites_;
    std::shared_ptr<net::Reachability> reach_;
    ItemNameResolver itemNameResolver_;
};
