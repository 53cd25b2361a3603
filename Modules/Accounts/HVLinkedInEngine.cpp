/*
 * Supplies the LinkedIn side of an OAuth client: the authorise address, the reading of the address
 * the web page returns to, and the calls for sharing, the profile and the connections. Authorising
 * uses the web host kept here, while the API host is handed to the base class. A share is written
 * as an XML document and posted as a custom body; the two reads ask for JSON and go through
 * getJSON.
 */
#include "Modules/Accounts/HVLinkedInEngine.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Network/HVRequest.h"

#include <libxml/xmlwriter.h>

#include <algorithm>
#include <cctype>

namespace {

// The characters pass as unsigned char because std::tolower is undefined for negative values,
// which a plain char can hold for non-ASCII bytes.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "host[:port]" and the path of an https address; nothing for another kind.
std::optional<std::pair<std::string, std::string>> hostAndPath(const std::string& url) {
    const std::string scheme = "https://";
    if (lower(url.substr(0, scheme.size())) != scheme)
        return std::nullopt;
    std::string rest = url.substr(scheme.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return std::pair(rest, std::string());
    return std::pair(rest.substr(0, slash), rest.substr(slash));
}

} // namespace

// The hosts and consumer keys are read once, here; an engine already made does not follow a later
// change of configuration.
std::shared_ptr<HVLinkedInEngine> HVLinkedInEngine::make() {
    auto config = HVRequestEnvironment::current().config();
    HVSocialNetworkSettings settings = config ? config->socialNetworks() : HVSocialNetworkSettings();
    return std::make_shared<HVLinkedInEngine>(settings.linkedInAPIHost, settings.linkedInWebHost,
                                              settings.linkedInConsumerKey, settings.linkedInConsumerSecret);
}

HVLinkedInEngine::HVLinkedInEngine(std::string apiHost, std::string webHost, std::string consumerKey,
                                   std::string consumerSecret)
    : HVOAuthClient(std::move(apiHost), std::move(consumerKey), std::move(consumerSecret), "success",
                    {"uas/oauth/requestToken",
                     "uas/oauth/accessToken",
                     "com..LinkedInEngine.ErrorDomain",
                     "LinkedInEngineAuthenticationCancelled",
                     {490, 310}}),
      webHost_(std::move(webHost)) {}

// The address carries the current token(), so in the OAuth 1 order the request token must have
// been obtained before this is called. Trailing slashes of the host are dropped to avoid a double
// slash.
std::string HVLinkedInEngine::authorizeURLString() const {
    std::string host = webHost_;
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    return "https://" + host + "/uas/oauth/authorize?oauth_token=" + oauth::encode(token());
}

HVOAuthClient::CallbackKind HVLinkedInEngine::callbackKind(const std::string& url) const {
    auto address = hostAndPath(url);
    // The configured host goes through the same split, so a trailing slash or a path in it does
    // not matter. A port does: "host:443" and "host" are different here.
    auto web = hostAndPath("https://" + webHost_);
    if (!address || !web || lower(address->first) != lower(web->first))
        return CallbackKind::None;
    const std::string path = lower(address->second);
    const std::string ending = "success";
    // The length is checked first, because the subtraction would wrap around for a path shorter
    // than "success". The path only has to end with the word, in upper or lower case.
    if (path.size() < ending.size() || path.compare(path.size() - ending.size(), ending.size(), ending) != 0)
        return CallbackKind::None;
    // The refusal is looked for in the query alone. A matching address without it, including one
    // with no query, counts as authorised.
    std::size_t question = url.find('?');
    std::string query = question == std::string::npos ? std::string() : url.substr(question + 1);
    return query.find("oauth_problem=user_refused") != std::string::npos ? CallbackKind::Refused
                                                                         : CallbackKind::Authorised;
}

// Returns nullopt when libxml cannot allocate or write. Buffer and writer are released by hand, so
// an added early return must free whatever exists by then.
std::optional<std::string> HVLinkedInEngine::shareDocument(const std::string& text) {
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return std::nullopt;
    xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
    if (!writer) {
        xmlBufferFree(buffer);
        return std::nullopt;
    }
    auto name = [](const char* text) { return reinterpret_cast<const xmlChar*>(text); };
    // The writer calls return a negative number on failure, and the chain stops at the first one.
    // The text is an argument of "%s", not the format itself, so a percent sign in it stays
    // literal; the writer escapes characters such as the ampersand. The two end calls close
    // visibility and then share.
    bool written = xmlTextWriterStartDocument(writer, nullptr, "UTF-8", nullptr) >= 0 &&
                   xmlTextWriterStartElement(writer, name("share")) >= 0 &&
                   xmlTextWriterWriteFormatElement(writer, name("comment"), "%s", text.c_str()) >= 0 &&
                   xmlTextWriterStartElement(writer, name("visibility")) >= 0 &&
                   xmlTextWriterWriteElement(writer, name("code"), name("connections-only")) >= 0 &&
                   xmlTextWriterEndElement(writer) >= 0 && xmlTextWriterEndElement(writer) >= 0 &&
                   xmlTextWriterEndDocument(writer) >= 0;
    // Freeing the writer flushes what it still holds into the buffer, so it must come before the
    // buffer is read. It does not free the buffer, whose bytes are copied out before that is
    // released.
    xmlFreeTextWriter(writer);
    std::optional<std::string> document;
    if (written)
        document = std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                               static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return document;
}

void HVLinkedInEngine::sendShare(const std::string& text, Completion completion) {
    auto document = shareDocument(text);
    // A document that cannot be written is reported through the completion before this call
    // returns, and nothing is sent.
    if (!document) {
        if (completion)
            completion(HVError::errorWithCode(HVErrorCodeLocalFailure, "The share could not be written."));
        return;
    }
    auto operation = operationWithPath("v1/people/~/shares", {}, "POST", true);
    // The body function owns a copy of the document, so it can be called after this method has
    // returned.
    operation->setCustomBody([document = *document] { return document; }, "text/xml");
    send(operation, std::move(completion), true);
}

void HVLinkedInEngine::getUserInfoWithCompletionBlock(JSONCompletion completion) {
    // The path and parameters are given as a function that captures nothing, so it stays valid
    // whenever getJSON calls it.
    getJSON(
        [] {
            return std::pair(std::string(profilePath), net::Parameters{{"format", "json"}});
        },
        std::move(completion));
}

void HVLinkedInEngine::getFriendsWithCompletionBlock(JSONCompletion completion) {
    // Built like the profile request, with the connections path in its place.
    getJSON(
        [] {
            return std::pair(std::string("v1/people/~/connections"), net::Parameters{{"format", "json"}});
        },
        std::move(completion));
}
