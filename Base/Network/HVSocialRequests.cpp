/*
 * Sends a social operation to the attendee API and feeds the JSON answer to an entity. The two
 * functions share no state: the first hands back a running request, and the second is for the text
 * that request brings in.
 */
#include "Base/Network/HVSocialRequests.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Model/HVEntity.h"
#include "Base/Network/HVAttendeeRequest.h"
#include "Base/Network/HVRequest.h"
#include "Platform/Foundation/JSON.h"

std::shared_ptr<HVAttendeeRequest> startSocialRequest(const std::string& operation,
                                                      const std::vector<std::pair<std::string, std::string>>& form,
                                                      std::int64_t tag,
                                                      std::weak_ptr<HVAttendeeRequestDelegate> delegate) {
    auto config = HVAppConfig::current();
    // Without a configuration the version falls back to 1.1, so "like" gives "v1.1/like".
    const std::string path = "v" + (config ? config->apiVersion() : std::string("1.1")) + "/" + operation;
    HVRequest request = form.empty()
                            ? HVRequest::getRequest(path, HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 4)
                            : HVRequest::postRequest(path, HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 4);
    request.setCommonParametersAndHeadersWithVersion(4);
    // A form with entries has made this a POST, so the subscript files each pair among the post
    // values.
    for (const auto& [key, value] : form)
        request[key] = fnd::Value(value);
    auto runner = HVAttendeeRequest::initWithRequest(std::move(request));
    // Delegate and tag are in place before the start, so no callback can come without them.
    runner->setDelegate(std::move(delegate));
    runner->setContext(tag);
    runner->start();
    return runner;
}

std::optional<HVError> importSocialAnswer(HVEntity* entity, const std::string& json) {
    std::string parseError;
    fnd::Value value = fnd::parseJSON(json, &parseError);
    std::optional<HVError> error;
    if (!parseError.empty())
        error = HVError("NSCocoaErrorDomain", 3840, parseError);
    else if (!entity || !entity->parseCommentsJSON(value, 4, &error)) {
        // A refused import may leave no error behind; one is made up here because an empty result
        // tells the caller that the import succeeded.
        if (!error)
            error = HVError("HVEntity", 0);
    }
    return error;
}
