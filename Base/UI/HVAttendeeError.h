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

    std::int64_t code() const { return m_code; }
    void setCode(std::int64_t code) { m_code = code; }
    std::uint64_t identifier() const { return m_identifier; }
    void setIdentifier(std::uint64_t identifier) { m_identifier = identifier; }
    const std::string& developerDescription() const { return m_developerDescription; }
    void setDeveloperDescription(std::string text) { m_developerDescription = std::move(text); }
    // The text shown to the attendee: the wrong password, the unconfirmed e-mail, or the generic failure.
    std::string localizedDescription() const;

    // Reads {"error": {"devMsge": ..., "usrMsge": ..., "code": ...}}; false with the error otherwise.
    bool parseJSON(const fnd::Value& json, std::optional<HVError>* error);

    // MapperTarget
    std::string_view className() const override { return "HVAttendeeError"; }
    bool hasProperty(std::string_view key) const override;
    bool setValueForKey(std::string_view key, const fnd::Value& value, std::string& failure) override;

private:
    std::int64_t m_code = 0;
    std::uint64_t m_identifier = Unknown;
    std::string m_developerDescription;
};
