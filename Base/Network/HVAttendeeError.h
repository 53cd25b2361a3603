// The error object of the attendee API: the kind of failure named by the server, its code and its message.
#pragma once

#include "Base/Model/KeyMapper.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class HVError;

class HVAttendeeError final : public MapperTarget {
public:
    enum Identifier : std::uint64_t {
        Unknown = 0,
        InvalidCredentials = 1,
        InvalidRequest = 2,
        InvalidClient = 3,
        MissingToken = 4,
        ExpiredToken = 5,
        InvalidToken = 6,
        EmailNotConfirmed = 7,
    };

    // "devMsge" text -> identifier, built once.
    static const std::map<std::string, std::uint64_t, std::less<>>& errorIdentifiersForStringDictionary();
    static std::uint64_t errorIdentifierForString(std::string_view text);

    std::int64_t code() const { return code_; }
    void setCode(std::int64_t code) { code_ = code; }
    std::uint64_t identifier() const { return identifier_; }
    void setIdentifier(std::uint64_t identifier) { identifier_ = identifier; }
    const std::string& developerDescription() const { return developerDescription_; }
    void setDeveloperDescription(std::string text) { developerDescription_ = std::move(text); }
    // The text shown to the attendee: the wrong password, the unconfirmed e-mail, or the generic failure.
    std::string localizedDescription() const;

    // Reads {"error": {"devMsge": ..., "usrMsge": ..., "code": ...}}; false with the error otherwise.
    bool parseJSON(const fnd::Value& json, std::optional<HVError>* error);

    // MapperTarget
    std::string_view className() const override { return "HVAttendeeError"; }
    bool hasProperty(std::string_view key) const override;
    bool setValueForKey(std::string_view key, const fnd::Value& value, std::string& failure) override;

private:
    std::int64_t code_ = 0;
    std::uint64_t identifier_ = Unknown;
    std::string developerDescription_;
};
