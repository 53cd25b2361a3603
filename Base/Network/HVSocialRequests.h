// The attendee API's social requests shared by the news and comments screens: a version-4 request of the
// configured API version, run by an attendee request runner, and the import of its answer into the entity.
#pragma once

#include "Base/Core/HVError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class HVAttendeeRequest;
class HVAttendeeRequestDelegate;
class HVEntity;

// Starts "v<api version>/<operation>" (GET without a form, else POST with it), ignoring the local cache, with
// the version-4 common parameters, through a new runner told to the delegate with the tag. The runner keeps
// itself alive while it runs.
std::shared_ptr<HVAttendeeRequest> startSocialRequest(const std::string& operation,
                                                      const std::vector<std::pair<std::string, std::string>>& form,
                                                      std::int64_t tag,
                                                      std::weak_ptr<HVAttendeeRequestDelegate> delegate);

// Imports an answer ({"like": n, "comments": [...]}) into the entity; the parsing or import error, if any.
std::optional<HVError> importSocialAnswer(HVEntity* entity, const std::string& json);
