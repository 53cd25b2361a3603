/*
 * Imports a conference and derives its day, hour and room keys from its start and location.
 * parseJSON takes the hour formatter first, maps the attributes, then replaces the categories,
 * links and map places. The setters, typed or by key, derive the keys at once;
 * recomputeSectionKeys derives them again with the event's formatters, and willSave fills in a
 * missing room. Formatters and formatted texts are cached per thread and told apart by pattern,
 * locale and zone.
 */
#include "Base/Model/HVConference.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/CatalogueImport.h"
#include "Base/Model/HVConferenceCategory.h"
#include "Base/Model/HVConferenceLocation.h"
#include "Base/Model/HVConferenceModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/ImportOperation.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Any.h"

#include <unordered_map>

namespace {

// One copy of the event's short time formatter for all conferences of an import (and later imports with
// the same pattern, locale and zone), rather than one per conference.
std::shared_ptr<const fnd::DateFormatter> sharedTimeFormatter(const HVEventInfo& event) {
    const fnd::DateFormatter& formatter = event.dateFormatterTime();
    // Each thread keeps its own copy, so no lock is needed. A formatter replaced here lives on
    // while conferences still hold it.
    thread_local std::shared_ptr<const fnd::DateFormatter> shared;
    thread_local std::string sharedKey;
    // The separators keep pattern, locale and zone from running together into the key of another
    // combination.
    std::string key = formatter.dateFormat();
    key.append(1, '\x1F')
        .append(formatter.locale().identifier())
        .append(1, '\x1F')
        .append(formatter.timeZone().name());
    if (!shared || key != sharedKey) {
        shared = std::make_shared<const fnd::DateFormatter>(formatter);
        sharedKey = std::move(key);
    }
    return shared;
}

// Conferences start at a few hundred distinct times, so a formatter's text for each time is made once.
// Formatters are told apart by pattern, locale and zone (as for the shared one above): texts are never
// taken from another formatter's, nor from one that changed since.
class FormattedTimes {
public:
    // Calls make only for a time not yet in the table. The returned reference lasts until a later
    // call clears the table, so use it at once.
    template <class Make>
    const std::string& text(const fnd::DateFormatter& formatter, fnd::Date date, Make make) {
        std::string setting = formatter.dateFormat();
        setting.append(1, '\x1F')
            .append(formatter.locale().identifier())
            .append(1, '\x1F')
            .append(formatter.timeZone().name());
        // The size test keeps a long-lived thread from gathering texts without end: past 4096
        // times the table starts over.
        if (setting != setting_ || texts_.size() > 4096) {
            texts_.clear();
            setting_ = std::move(setting);
        }
        auto [at, made] = texts_.try_emplace(date.seconds);
        if (made)
            at->second = make();
        return at->second;
    }

private:
    std::string setting_;
    std::unordered_map<double, std::string> texts_;
};

void removeAll(std::string& text, std::string_view part) {
    // An empty part would be found at the same place again and again, and the loop below would not
    // end.
    if (part.empty())
        return;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

MapperOptionTable conferenceOptions(unsigned version) {
    return {{"startDate", MapperOptions::transformer(transformers::date(version))},
            {"endDate", MapperOptions::transformer(transformers::date(version))},
            {"custom", MapperOptions::renamed("buttonsString")}};
}

} // namespace

// Example: "1:30 PM" loses its symbol, the text before the colon is "1", padded to "01", and the
// key is "PM - 101:00". Noon gets a 0 instead of the 1, so "PM - 012:00" sorts before it. The
// symbols are looked for before they are removed; a time with neither, such as "9:30", gives
// "09h".
std::string conferenceHourKey(std::string time, std::string_view amSymbol, std::string_view pmSymbol) {
    const bool am = !amSymbol.empty() && time.find(amSymbol) != std::string::npos;
    const bool pm = !pmSymbol.empty() && time.find(pmSymbol) != std::string::npos;
    removeAll(time, amSymbol);
    removeAll(time, pmSymbol);
    std::string hour = time.substr(0, time.find(':'));
    if (hour.size() < 2)
        hour.insert(0, "0");
    if (am)
        return "AM - 0" + hour + ":00";
    if (pm)
        return (hour == "12" ? "PM - 0" : "PM - 1") + hour + ":00";
    return hour + "h";
}

bool HVConference::parseJSON(const fnd::Value& json, ImportOperation* parser,
                             catalogue::Dictionary<HVConferenceCategory>& categories, unsigned version,
                             std::optional<HVError>* error) {
    // Must come before the attributes are mapped: a start set while there is no formatter leaves
    // the hour key as it was.
    if (parser && parser->event())
        dateFormatterHour_ = sharedTimeFormatter(*parser->event());
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static auto& tables = *new VersionedOptionTables(conferenceOptions);
    if (!catalogue::mapAttributes(json, *this, &tables.forVersion(version), version, error))
        return false;
    // Reached only once the attributes have mapped, so a failure there returns before categories,
    // links or places are replaced.
    catalogue::replaceCategories(*this, json, categories);
    catalogue::setIdentifierLists(*this, json,
                                  {{"exhibitors", "exhibitors"},
                                   {"products", "products"},
                                   {"speakers", "speakers"},
                                   {"lns", "entities"}});
    return catalogue::replaceLocations<HVConferenceLocation>(*this, json, parser, version, error);
}

void HVConference::setStartDate(const fnd::Value& value) {
    _HVConference::setStartDate(value);
    deriveDayAndHourKeys();
}

void HVConference::deriveDayAndHourKeys() {
    auto start = startDate();
    // Without a start both keys become empty texts, so none is left over from an earlier date.
    if (!start) {
        setSectionDay(fnd::Value(""));
        setSectionHour(fnd::Value(""));
        return;
    }
    // Two tables, because a single one would be cleared at each switch between the day and hour
    // formatters.
    thread_local FormattedTimes days, hours;
    auto module = conferenceModule();
    // Without a module or event the day key keeps its value, as the hour key does without a
    // formatter.
    if (auto event = module ? module->event() : nullptr) {
        const fnd::DateFormatter& day = event->dateFormatterDay();
        setSectionDay(fnd::Value::sharedText(days.text(day, *start, [&] { return day.string(*start); })));
    }
    if (const auto hour = dateFormatterHour_)
        setSectionHour(fnd::Value::sharedText(hours.text(*hour, *start, [&] {
            return conferenceHourKey(hour->string(*start), hour->amSymbol(), hour->pmSymbol());
        })));
}

void HVConference::setLocation(const fnd::Value& value) {
    _HVConference::setLocation(value);
    deriveRoomKey();
}

void HVConference::deriveRoomKey() {
    const std::string room = location();
    // An empty room leaves the old key in place here; willSave and recomputeSectionKeys deal with
    // that case.
    if (!room.empty())
        setSectionLocation(fnd::Value::sharedText(standardize(room)));
}

bool HVConference::setValue(std::string_view key, const store::Any& value, std::string* error) {
    const bool date = key == "startDate", room = key == "location";
    // Assignment by key has to derive the same keys as the typed setters. A value the base class
    // refuses derives nothing.
    if (!_HVConference::setValue(key, value, error))
        return false;
    if (date)
        deriveDayAndHourKeys();
    else if (room)
        deriveRoomKey();
    return true;
}

void HVConference::recomputeSectionKeys() {
    auto module = conferenceModule();
    // The hour formatter is not stored, so a conference that was not just imported may have none
    // until this line.
    if (auto event = module ? module->event() : nullptr)
        dateFormatterHour_ = sharedTimeFormatter(*event);
    deriveDayAndHourKeys();
    if (location().empty())
        setLocation(fnd::Value::sharedText(HVTerminator));
    else
        deriveRoomKey();
}

void HVConference::willSave() {
    // An unchanged, non-empty location needs no work. An empty one goes on even when unchanged, so
    // that it gets its filler text.
    if (!isChanged("location") && !location().empty())
        return;
    if (location().empty()) {
        setPrimitiveLocation(fnd::Value::sharedText(HVTerminator));
        setPrimitiveSectionLocation(fnd::Value::sharedText(HVTerminator));
    } else if (sectionLocation().empty()) {
        // Covers a room whose standardized text came out empty.
        setPrimitiveSectionLocation(fnd::Value::sharedText(HVTerminator));
    }
}

// Buttons are separated by \x1D, and a title from its address by \x1C. Example:
// Map\x1Ca\x1Cb\x1DNote gives one button with title Map and address a; the extra field b is
// dropped, and Note is skipped because it has no \x1C. A text with no usable piece gives an empty
// list, not nullopt.
std::optional<std::vector<std::map<std::string, std::string>>> HVConference::buttons() const {
    const std::string text = buttonsString();
    if (text.empty())
        return std::nullopt;
    std::vector<std::map<std::string, std::string>> out;
    std::string_view rest = text;
    for (;;) {
        auto end = rest.find('\x1D');
        std::string_view piece = rest.substr(0, end);
        auto split = piece.find('\x1C');
        if (split != std::string_view::npos) {
            std::string_view address = piece.substr(split + 1);
            address = address.substr(0, address.find('\x1C'));
            out.push_back({{HVConferenceButtonInfoTitleKey, std::string(piece.substr(0, split))},
                           {HVConferenceButtonInfoURLKey, std::string(address)}});
        }
        if (end == std::string_view::npos)
            return out;
        rest.remove_prefix(end + 1);
    }
}

store::Any HVConference::value(std::string_view key) const {
    if (key == "dayUS")
        return store::Any(fnd::Value(dayUS()));
    return _HVConference::value(key);
}

std::string HVConference::dayUS() const {
    // Formatted anew on each call, so nothing has to be derived again when the start changes.
    auto start = startDate();
    auto module = conferenceModule();
    auto event = module ? module->event() : nullptr;
    if (!start || !event)
        return "";
    return event->dateFormatterDayUS().string(*start);
}
