/*
 * Turns pages, clicks, advertisements and searches into key and value pairs for the shared
 * tracker. The site must be set first: until the tracker has a site id and a subdomain, the send
 * methods return without a hit. Setting the site also starts a monitor of the collection host,
 * which the tracker asks before sending and which triggers the stored hits when the host can be
 * reached. Item names in advertisement hits come from the resolver installed on the shared
 * manager.
 */
#include "Base/Engagement/HVXitiManager.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Network/HVRequest.h"
#include "Platform/Foundation/Assert.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/TextFolding.h"
#include "Platform/Net/AnalyticsTracker.h"
#include "Platform/Net/Reachability.h"

#include <algorithm>
#include <cctype>

namespace {

// The service's own collection address when the configuration names none.
constexpr const char* kDefaultCollection = "https://{subdomain}.xiti.com/hit.xiti";
// These three lie beyond the numbers 1 to 13 of the module table in the constructor; a module
// added there must avoid 14 to 16.
constexpr std::uint64_t kOtherSubsite = 15;
constexpr std::uint64_t kSearchSubsite = 14;
constexpr std::uint64_t kAdvertisementSubsite = 16;

// Letters, digits and inner hyphens, dot-separated: nothing that could move the hit to another host or path.
bool isHostLabelText(const std::string& text) {
    // 253 characters is the longest a host name can be in text form.
    if (text.empty() || text.size() > 253 || text.front() == '.' || text.back() == '.')
        return false;
    // The unsigned parameter matters: passing isalnum a negative char, as a byte of UTF-8 can be,
    // is undefined.
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

// Cuts the text down step by step: "user@h:8080/path" loses its path, then the user, then the
// port, and gives "h". The scheme may be missing.
std::string hostOf(const std::string& url) {
    auto start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    auto end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (auto at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    // An IPv6 address holds colons itself, so it is cut at its bracket, which is kept, and not at
    // the first colon. With no closing bracket, npos + 1 wraps to 0 and the host is empty.
    if (!authority.empty() && authority.front() == '[')
        return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

std::string collectionURL(const std::string& subdomain) {
    std::string address = kDefaultCollection;
    if (auto config = HVRequestEnvironment::current().config()) {
        const auto& configured = config->parameters()["analytics"]["collection"];
        if (configured.isText() && !configured.asText().empty())
            address = configured.asText();
    }
    // 11 is the length of "{subdomain}". The search starts from the beginning after each
    // replacement and still ends, because setSiteId lets no subdomain with braces through.
    for (auto at = address.find("{subdomain}"); at != std::string::npos; at = address.find("{subdomain}"))
        address.replace(at, 11, subdomain);
    return address;
}

std::string bracketed(const std::string& text) {
    return "[" + text + "]";
}

} // namespace

// Accents and width variants are folded first, so that "é" can become "e"; what is still not ASCII
// becomes "?". "Café €" gives "Cafe ?": the three bytes of the euro sign are one lead byte, which
// writes the "?", and two continuation bytes, which are skipped.
std::string asciiStringFromUTF8(std::string_view text) {
    std::string folded = fnd::fold(text, fnd::FoldDiacritics | fnd::FoldWidth);
    std::string out;
    out.reserve(folded.size());
    for (unsigned char c : folded) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if ((c & 0xC0) != 0x80) // one "?" per character, not per byte
            out += '?';
    }
    return out;
}

HVXitiManager::HVXitiManager()
    : subsites_({{"menu", 1},
                  {"visit", 2},
                  {"networking", 3},
                  {"exhibitor", 4},
                  {"scheduler", 5},
                  {"map", 6},
                  {"info", 7},
                  {"media", 8},
                  {"weblink", 9},
                  {"live", 10},
                  {"speaker", 11},
                  {"product", 12},
                  {"qrcode", 13}}) {}

HVXitiManager& HVXitiManager::sharedManager() {
    static HVXitiManager manager; // created once, also under concurrent first use
    return manager;
}

void HVXitiManager::setSiteId(const std::string& siteId, const std::string& subdomain) {
    SARVIK_ASSERT(fnd::RunLoop::main().isCurrentThread(), "the tracker is configured on the main thread");
    // An empty or refused value leaves the site set before in use.
    if (siteId.empty() || subdomain.empty())
        return;
    if (!isHostLabelText(subdomain)) {
        fnd::log("Analytics: subdomain refused : {}", subdomain);
        return;
    }
    sharedManager().configure(siteId, subdomain);
}

void HVXitiManager::configure(const std::string& siteId, const std::string& subdomain) {
    auto& tracker = net::AnalyticsTracker::shared();
    std::string address = collectionURL(subdomain);
    tracker.setSite(siteId, subdomain, address);
    tracker.setDebug(true);
    tracker.setOfflineMode(true);

    auto reach = net::Reachability::forHost(hostOf(address));
    // The earlier monitor is stopped before its reference is replaced, so it does not go on
    // reporting a host no longer used.
    if (reach_)
        reach_->stopNotifier();
    reach_ = reach;
    std::weak_ptr<net::Reachability> weak = reach;
    // The tracker sees the monitor weakly, so reach_ decides how long it lives. Once it is gone
    // the host counts as reachable and hits are not held back.
    tracker.setReachable([weak] {
        auto monitor = weak.lock();
        return !monitor || monitor->isReachable();
    });
    // Called on the monitor's thread; hits travel from the main loop.
    reach->setReachableCallback([](net::Reachability&) {
        fnd::RunLoop::main().post([] { net::AnalyticsTracker::shared().sendOfflineHits(); });
    });
    // Started last, once the callback is in place, so that the first change reported already finds
    // it.
    reach->startNotifier();
}

bool HVXitiManager::shouldSend() const {
    SARVIK_ASSERT(fnd::RunLoop::main().isCurrentThread(), "the tracker's hits are queued on the main thread");
    const auto& tracker = net::AnalyticsTracker::shared();
    return !tracker.siteId().empty() && !tracker.subdomain().empty();
}

// "menu" gives "1"; a name not in the table gives "15". The comparison is exact, with case.
std::string HVXitiManager::subsiteWithModuleName(const std::string& moduleName) const {
    auto found = subsites_.find(moduleName);
    return std::to_string(found == subsites_.end() ? kOtherSubsite : found->second);
}

// Categories come first and the name last: "Hall", "Été" and the name "Stand 4" give
// "Hall::Ete::Stand 4". The separator depends on the text so far, so empty leading parts leave
// none, while an empty part after some text leaves a trailing "::".
std::string HVXitiManager::pageName(const std::optional<std::string>& name,
                                    const std::vector<std::string>& categories) {
    std::string page;
    auto append = [&](const std::string& part) {
        if (!page.empty())
            page += "::";
        page += asciiStringFromUTF8(part);
    };
    for (const auto& category : categories)
        append(category);
    if (name)
        append(*name);
    return page;
}

void HVXitiManager::sendPageWithName(const std::optional<std::string>& name, std::uint64_t subsite,
                                     const std::vector<std::string>& categories) {
    if (!shouldSend())
        return;
    net::AnalyticsTracker::shared().sendHit(
        {{"s2", std::to_string(subsite)}, {"p", pageName(name, categories)}});
}

void HVXitiManager::sendClickWithName(const std::optional<std::string>& name, int type, std::uint64_t subsite,
                                      const std::vector<std::string>& categories) {
    if (!shouldSend())
        return;
    net::AnalyticsTracker::shared().sendHit(
        {{"s2", std::to_string(subsite)}, {"p", pageName(name, categories)}, {"clic", std::to_string(type)}});
}

void HVXitiManager::sendAdvertisementWithName(const std::string& name, const std::string& type,
                                              const std::string& target, bool portrait, bool display,
                                              const std::string& moduleName,
                                              const std::vector<std::string>&) {
    if (!shouldSend())
        return;
    // internal/external, campaign, creation, variant, format, placement, detail, advertiser, product
    std::vector<std::string> fields = {"0",
                                       bracketed(type),
                                       bracketed(targetWithName(target, type)),
                                       "",
                                       portrait ? "[768x100]" : "[1024x66]",
                                       bracketed(subsiteWithModuleName(moduleName)),
                                       "",
                                       bracketed(asciiStringFromUTF8(name)),
                                       ""};
    // Each field is preceded by a hyphen, even an empty one, because its position tells what it
    // is. A portrait display of "Promo" for target host h in an unlisted module gives
    // "PUB-0-[url]-[h]--[768x100]-[15]--[Promo]-".
    std::string ad = "PUB";
    for (const auto& field : fields)
        ad += "-" + field;
    // The same text goes under "ati" for a display and under "atc" otherwise.
    net::AnalyticsTracker::shared().sendHit(
        {{"s2", std::to_string(kAdvertisementSubsite)}, {"type", "AT"}, {display ? "ati" : "atc", ad}});
}

void HVXitiManager::sendSearchWithText(const std::string& text, std::int64_t resultCount) {
    if (!shouldSend())
        return;
    // The search text is passed as typed, without the ASCII folding that page names get.
    net::AnalyticsTracker::shared().sendHit(
        {{"s2", std::to_string(kSearchSubsite)}, {"mc", text}, {"np", std::to_string(resultCount)}});
}

std::string HVXitiManager::targetWithName(const std::string& target, const std::string& type) const {
    // Without the test for "://", hostOf would take the start of a plain text such as "info/page"
    // for a host; such a target gives an empty field instead.
    if (type == "url")
        return hostOf(target.find("://") == std::string::npos ? std::string() : target);
    if (type == "menu" || type == "homepage")
        return "homepage";
    // For these types the target is an item id, which the resolver turns into a name. With no
    // resolver or no name found the field stays empty, and the hit is still sent.
    if (type == "exhibitor" || type == "scheduler" || type == "speaker" || type == "product") {
        if (!itemNameResolver_)
            return {};
        auto name = itemNameResolver_(type, target);
        return name ? asciiStringFromUTF8(*name) : std::string();
    }
    return {};
}
