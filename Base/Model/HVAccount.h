// The user's account at the outside visit service named by the visit module's driver; the service's
// answers mark it authenticated and replace the plan items with the user's bookmarks.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVAccount.h"

#include <optional>
#include <string>

namespace store {
class Context;
}

// The standard user keys shared with the social network identities.
namespace HVUserKey {
inline constexpr const char* Id = "id";
inline constexpr const char* FirstName = "first_name";
inline constexpr const char* LastName = "last_name";
inline constexpr const char* Email = "email";
inline constexpr const char* Phone = "phone";
inline constexpr const char* Position = "position";
inline constexpr const char* Company = "company";
inline constexpr const char* Website = "website";
inline constexpr const char* Badge = "badge";
inline constexpr const char* Gender = "gender";
inline constexpr const char* Address = "address";
inline constexpr const char* Picture = "picture";
} // namespace HVUserKey

class HVAccount : public _HVAccount {
public:
    // The password lives in the device keychain, never in the store; these read and write it there.
    std::optional<std::string> password() const;
    // Nothing removes it.
    bool setPassword(const std::optional<std::string>& password);
    // Where the keychain keeps this account's password (event, module and driver).
    std::string keychainAccount() const;
    static constexpr const char* keychainService = "com.sarvik.visit-account";

    // Applies a service answer: true when accepted (or not meant for this account), false with the error
    // when unreadable or carrying an error. The service's user object goes to *userInfo when read.
    bool refreshWithData(const std::optional<std::string>& text, fnd::Value* userInfo,
                         std::optional<HVError>* error);
    // The standard user dictionary of the stored answer, or null.
    fnd::Value standardizedUserInfo();

    // True when the answer holds a user object (handed out in *userInfo); an "error" text fails with 103,
    // anything else with 110 "err_unknown".
    static bool parseData(const std::optional<std::string>& text, fnd::Value* userInfo,
                          std::optional<HVError>* error);
    // The service's user fields under the standard keys; with a context, fills an empty badge module.
    static fnd::Value standardizedUserInfoWithUserInfo(const fnd::Value& userInfo, store::Context* context);
};
