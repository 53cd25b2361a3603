/*
 * Keeps one shared beacon source and passes what happens to it on to location managers and
 * Bluetooth centrals. Managers hold their own lists of monitored and ranged regions and register
 * with the source, which holds them weakly and walks those lists for every event. Delegates are
 * not called directly from here: each call is posted to the main run loop and dropped if its
 * receiver is gone by then. Text commands are first parsed into actions, which are then run at
 * once or scheduled, so a command that does not read changes nothing. The source must be attached
 * before regions can be monitored or ranged.
 */
#include "Platform/Device/Beacons.h"

#include "Platform/Device/DesktopBackends.h"
#include "Platform/Device/Location.h"
#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace device {

namespace {

// Returns false whether or not the caller wants the message, so a failing check can end with
// "return refuse(...)".
bool refuse(std::string* error, std::string message) {
    if (error)
        *error = std::move(message);
    return false;
}

std::string upper(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char matters because std::toupper is undefined for negative values,
    // which a plain char above 127 may be.
    for (auto& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The words are views into `text`, not copies, so they are valid only as long as its characters
// are. schedule() also relies on this to find where in the line a word ends.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        if (end > at)
            out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// Takes the whole text or nothing: "12x", "-1", "+1" and an empty text fail, and so does 65536,
// because it does not fit the 16-bit type.
bool readNumber(std::string_view text, std::uint16_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// "UUID_MAJOR_MINOR".
bool readBeacon(std::string_view text, Beacon& beacon) {
    // Splits from the right, so underscores within the first part stay there. "ab_1_2" has its
    // last underscore at 4 and the middle one at 2, giving "AB", 1 and 2. An underscore at
    // position 0 is refused because nothing would precede it.
    const auto last = text.rfind('_');
    if (last == std::string_view::npos || last == 0)
        return false;
    const auto middle = text.rfind('_', last - 1);
    if (middle == std::string_view::npos || middle == 0)
        return false;
    // Written before the numbers are checked, so on a false return the beacon may be partly filled
    // and must be discarded.
    beacon.proximityUUID = upper(text.substr(0, middle));
    return readNumber(text.substr(middle + 1, last - middle - 1), beacon.major) &&
           readNumber(text.substr(last + 1), beacon.minor);
}

// Posts `call` to the main loop holding the manager weakly, so a pending message does not keep it
// alive. The delegate is looked up when the message runs, not when it is posted, so a delegate
// replaced in between gets the call. `call` must own what it needs, since it outlives the caller's
// scope.
template <typename Call> void toDelegate(const std::shared_ptr<LocationManager>& manager, Call call) {
    std::weak_ptr<LocationManager> weak = manager;
    fnd::RunLoop::main().post([weak, call] {
        auto manager = weak.lock();
        if (auto delegate = manager ? manager->delegate() : nullptr)
            call(*manager, *delegate);
    });
}

} // namespace

// Joins the fields as they stand, without changing case; for "AB", 1 and 2 it gives "AB_1_2",
// which readBeacon() splits again.
std::string Beacon::id() const {
    return proximityUUID + "_" + std::to_string(major) + "_" + std::to_string(minor);
}

// ---- Bluetooth

std::shared_ptr<BluetoothCentral> BluetoothCentral::create(std::weak_ptr<BluetoothCentralDelegate> delegate,
                                                           bool showPowerAlert) {
    // The constructor is private, so std::make_shared cannot reach it. The shared_ptr must exist
    // before notify(), which takes a weak reference to the central from it.
    std::shared_ptr<BluetoothCentral> central(new BluetoothCentral());
    central->delegate_ = std::move(delegate);
    central->showPowerAlert_ = showPowerAlert;
    SimulatedBeaconSource::shared().addCentral(central);
    // The first report is posted, so the caller has its pointer back before the delegate hears the
    // state when this runs on the main loop.
    central->notify();
    return central;
}

// Without an attached source the stored power state is ignored and Unsupported is given, although
// that stored state starts as PoweredOn.
BluetoothState BluetoothCentral::state() const {
    auto& source = SimulatedBeaconSource::shared();
    return source.isAttached() ? source.bluetoothState() : BluetoothState::Unsupported;
}

// Carries no state in the message: the delegate asks the central, so two quick changes may both be
// heard with the later state.
void BluetoothCentral::notify() {
    fnd::RunLoop::main().post([weak = weak_from_this()] {
        auto central = weak.lock();
        if (auto delegate = central ? central->delegate_.lock() : nullptr)
            delegate->centralManagerDidUpdateState(*central);
    });
}

// ---- location managers and beacon regions

bool LocationManager::isRangingAvailable() {
    return SimulatedBeaconSource::shared().isAttached() || desktop::beaconsAvailable();
}

bool LocationManager::isMonitoringAvailableForBeaconRegions() {
    return isRangingAvailable();
}

void LocationManager::requestAlwaysAuthorization() {
    auto& source = SimulatedLocationSource::shared();
    const auto status = source.authorizationStatus();
    // Raises the status only from these two; a denied or restricted status stays as it is, as a
    // user's refusal is not undone by asking again.
    if (status == AuthorizationStatus::NotDetermined || status == AuthorizationStatus::AuthorizedWhenInUse)
        source.setAuthorizationStatus(AuthorizationStatus::Authorized);
}

void LocationManager::startMonitoringForRegion(const BeaconRegion& region) {
    auto& source = SimulatedBeaconSource::shared();
    // The failure goes to the delegate later instead of to the caller, and the region is not
    // recorded, so it has to be started again once a source is attached.
    if (!source.isAttached()) {
        toDelegate(shared_from_this(), [region](LocationManager& manager, LocationManagerDelegate& delegate) {
            delegate.monitoringDidFailForRegion(manager, region,
                                                {LocationError::Code::RegionMonitoringFailure,
                                                 "beacon regions cannot be monitored on this device"});
        });
        return;
    }
    // Regions are equal when their identifiers are, so this replaces an earlier region of the same
    // identifier even if its UUID differs, and one crossing is not reported twice for it.
    std::erase(monitored_, region);
    monitored_.push_back(region);
    source.addMonitoring(shared_from_this());
    // Called after the list has changed, so that whatever reads the regions in response sees the
    // new ones.
    desktop::beaconRegionsChanged();
    // Posted ahead of the state message below, so that the start is queued before the state.
    toDelegate(shared_from_this(), [region](LocationManager& manager, LocationManagerDelegate& delegate) {
        delegate.didStartMonitoringForRegion(manager, region);
    });
    // A region the device is already inside is reported at once, as when the display turns on.
    if (source.regionState() == RegionState::Inside)
        toDelegate(shared_from_this(), [region](LocationManager& manager, LocationManagerDelegate& delegate) {
            // Monitoring may have been stopped between posting and running, in which case the
            // state is no longer wanted.
            if (std::find(manager.monitored_.begin(), manager.monitored_.end(), region) !=
                manager.monitored_.end())
                delegate.didDetermineState(manager, RegionState::Inside, region);
        });
}

// The manager stays registered with the source; with no region left in its lists it simply gets no
// events. Messages already posted are not withdrawn.
void LocationManager::stopMonitoringForRegion(const BeaconRegion& region) {
    std::erase(monitored_, region);
    desktop::beaconRegionsChanged();
}

// Unlike monitoring, a successful start sends no confirmation; the delegate first hears of the
// region when range() or failRanging() runs.
void LocationManager::startRangingBeaconsInRegion(const BeaconRegion& region) {
    if (!SimulatedBeaconSource::shared().isAttached()) {
        toDelegate(shared_from_this(), [region](LocationManager& manager, LocationManagerDelegate& delegate) {
            delegate.rangingBeaconsDidFailForRegion(
                manager, region,
                {LocationError::Code::RangingFailure, "beacons cannot be ranged on this device"});
        });
        return;
    }
    std::erase(ranged_, region);
    ranged_.push_back(region);
    // The source keeps one list of managers for monitoring and ranging alike, and addMonitoring()
    // does not add a manager twice.
    SimulatedBeaconSource::shared().addMonitoring(shared_from_this());
    desktop::beaconRegionsChanged();
}

void LocationManager::stopRangingBeaconsInRegion(const BeaconRegion& region) {
    std::erase(ranged_, region);
    desktop::beaconRegionsChanged();
}

// ---- the simulated source

SimulatedBeaconSource& SimulatedBeaconSource::shared() {
    static SimulatedBeaconSource source;
    return source;
}

// Sets the fields directly rather than through crossed() or setBluetoothState(), so no delegate is
// told. Forgotten managers hear events again only after they start a region anew.
void SimulatedBeaconSource::reset() {
    attached_ = false;
    state_ = RegionState::Unknown;
    bluetooth_ = BluetoothState::PoweredOn;
    managers_.clear();
    centrals_.clear();
}

void SimulatedBeaconSource::addMonitoring(const std::shared_ptr<LocationManager>& manager) {
    // Drops dead entries and this manager's earlier one, so each live manager is listed once; a
    // second entry would double each of its events.
    std::erase_if(managers_, [&](const auto& weak) { return weak.expired() || weak.lock() == manager; });
    managers_.push_back(manager);
}

void SimulatedBeaconSource::addCentral(const std::shared_ptr<BluetoothCentral>& central) {
    // No check for duplicates is needed, since a central is added once, when create() makes it.
    std::erase_if(centrals_, [](const auto& weak) { return weak.expired(); });
    centrals_.push_back(central);
}

// Gives strong references, so the managers live at least as long as the caller's loop over the
// result, and later changes to managers_ do not disturb that loop.
std::vector<std::shared_ptr<LocationManager>> SimulatedBeaconSource::managers() {
    std::vector<std::shared_ptr<LocationManager>> live;
    for (const auto& weak : managers_)
        if (auto manager = weak.lock())
            live.push_back(manager);
    return live;
}

// A registered manager is not enough: one that has stopped all its regions still stands in the
// list, so the region lists themselves are checked.
bool SimulatedBeaconSource::watchesAnyRegion() {
    for (const auto& manager : managers())
        if (!manager->monitoredRegions().empty() || !manager->rangedRegions().empty())
            return true;
    return false;
}

// Both sides are put in upper case, since a region's UUID is stored as the caller wrote it.
bool SimulatedBeaconSource::isWatched(const std::string& proximityUUID) {
    const std::string uuid = upper(proximityUUID);
    auto in = [&](const std::vector<BeaconRegion>& regions) {
        return std::any_of(regions.begin(), regions.end(),
                           [&](const BeaconRegion& region) { return upper(region.proximityUUID) == uuid; });
    };
    for (const auto& manager : managers())
        if (in(manager->monitoredRegions()) || in(manager->rangedRegions()))
            return true;
    return false;
}

// One state stands for every monitored region at once. It is stored before the messages are
// posted, so a delegate hears of the crossing first and then of the state. Without `announce`, or
// for Unknown, the delegate gets the state alone.
void SimulatedBeaconSource::crossed(RegionState state, bool announce) {
    state_ = state;
    for (const auto& manager : managers())
        for (const auto& region : manager->monitoredRegions())
            toDelegate(manager, [region, state, announce](LocationManager& manager,
                                                          LocationManagerDelegate& delegate) {
                if (announce && state == RegionState::Inside)
                    delegate.didEnterRegion(manager, region);
                else if (announce && state == RegionState::Outside)
                    delegate.didExitRegion(manager, region);
                delegate.didDetermineState(manager, state, region);
            });
}

void SimulatedBeaconSource::enter() {
    // The comparison is evaluated before crossed() overwrites state_. A second enter() in a row
    // therefore repeats the state but announces no new entry.
    crossed(RegionState::Inside, state_ != RegionState::Inside);
}

void SimulatedBeaconSource::exit() {
    // Leaving from Unknown counts as a crossing too: after reset(), exit() announces an exit
    // although no entry came before it.
    crossed(RegionState::Outside, state_ != RegionState::Outside);
}

void SimulatedBeaconSource::undetermined() {
    crossed(RegionState::Unknown, false);
}

// The list is taken by value because its UUIDs are rewritten in upper case for the comparison
// below.
void SimulatedBeaconSource::range(std::vector<Beacon> beacons) {
    for (auto& beacon : beacons)
        beacon.proximityUUID = upper(beacon.proximityUUID);
    for (const auto& manager : managers())
        for (const auto& region : manager->rangedRegions()) {
            // A region with no matching beacon still gets a message with an empty list; that is
            // how a delegate learns that its beacons have gone.
            std::vector<Beacon> inRegion;
            for (const auto& beacon : beacons)
                if (beacon.proximityUUID == upper(region.proximityUUID))
                    inRegion.push_back(beacon);
            toDelegate(manager,
                       [region, inRegion](LocationManager& manager, LocationManagerDelegate& delegate) {
                           delegate.didRangeBeacons(manager, inRegion, region);
                       });
        }
}

void SimulatedBeaconSource::failMonitoring(std::string message) {
    // Only reports the failure: the regions stay in the managers' lists and go on receiving later
    // events.
    for (const auto& manager : managers())
        for (const auto& region : manager->monitoredRegions())
            toDelegate(manager,
                       [region, message](LocationManager& manager, LocationManagerDelegate& delegate) {
                           delegate.monitoringDidFailForRegion(
                               manager, region, {LocationError::Code::RegionMonitoringFailure, message});
                       });
}

void SimulatedBeaconSource::failRanging(std::string message) {
    for (const auto& manager : managers())
        for (const auto& region : manager->rangedRegions())
            toDelegate(manager,
                       [region, message](LocationManager& manager, LocationManagerDelegate& delegate) {
                           delegate.rangingBeaconsDidFailForRegion(
                               manager, region, {LocationError::Code::RangingFailure, message});
                       });
}

void SimulatedBeaconSource::setBluetoothState(BluetoothState state) {
    // Setting the same state again is silent, so centrals hear changes and not repeats.
    if (state == bluetooth_)
        return;
    bluetooth_ = state;
    std::erase_if(centrals_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : centrals_)
        if (auto central = weak.lock())
            central->notify();
}

// Checks the command fully and returns the work as a function without doing it. The actions
// capture copies rather than views of the command, because schedule() runs them after the text may
// be gone.
std::function<void()> SimulatedBeaconSource::parse(std::string_view command, std::string* error) {
    const auto parts = words(command);
    // An empty command leaves the verb empty, matches nothing below and ends in the general
    // refusal.
    const std::string_view verb = parts.empty() ? std::string_view() : parts[0];
    const std::string argument(parts.size() > 1 ? parts[1] : std::string_view());
    if (parts.size() == 1 && verb == "enter")
        return [this] { enter(); };
    if (parts.size() == 1 && verb == "exit")
        return [this] { exit(); };
    if (parts.size() == 1 && verb == "unknown")
        return [this] { undetermined(); };
    if (verb == "range") {
        // "range" alone skips the loop and yields an action with an empty list, which is valid: it
        // says that nothing is in range.
        std::vector<Beacon> beacons;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            Beacon beacon;
            if (!readBeacon(parts[i], beacon)) {
                // A single bad beacon refuses the whole command, rather than ranging the ones that
                // read.
                refuse(error, "a beacon is UUID_MAJOR_MINOR, major and minor from 0 to 65535: " +
                                  std::string(parts[i]));
                return {};
            }
            beacons.push_back(std::move(beacon));
        }
        return [this, beacons] { range(beacons); };
    }
    if (parts.size() == 2 && verb == "fail" && argument == "monitoring")
        return [this] { failMonitoring("region monitoring failed"); };
    if (parts.size() == 2 && verb == "fail" && argument == "ranging")
        return [this] { failRanging("ranging failed"); };
    if (parts.size() == 2 && verb == "bluetooth" && (argument == "on" || argument == "off")) {
        const auto state = argument == "on" ? BluetoothState::PoweredOn : BluetoothState::PoweredOff;
        return [this, state] { setBluetoothState(state); };
    }
    if (parts.size() == 2 && verb == "authorization") {
        static constexpr std::pair<std::string_view, AuthorizationStatus> statuses[] = {
            {"always", AuthorizationStatus::Authorized},
            {"wheninuse", AuthorizationStatus::AuthorizedWhenInUse},
            {"denied", AuthorizationStatus::Denied},
            {"restricted", AuthorizationStatus::Restricted},
            {"notdetermined", AuthorizationStatus::NotDetermined},
        };
        // An unknown word matches no entry and falls through to the refusal below, which lists the
        // accepted forms.
        for (const auto& [name, status] : statuses)
            if (argument == name)
                return
                    [status = status] { SimulatedLocationSource::shared().setAuthorizationStatus(status); };
    }
    refuse(error, "a beacon command is enter, exit, unknown, range [UUID_MAJOR_MINOR ...], fail "
                  "monitoring|ranging, bluetooth on|off or authorization "
                  "always|wheninuse|denied|restricted|notdetermined");
    return {};
}

bool SimulatedBeaconSource::apply(std::string_view command, std::string* error) {
    auto action = parse(command, error);
    // An empty function is how parse() says no; calling it would throw std::bad_function_call.
    if (!action)
        return false;
    action();
    return true;
}

// Works in two passes: every line is read into `steps` first, and the source is attached and the
// actions queued after that. An error in the last line thus leaves nothing behind from the earlier
// ones.
bool SimulatedBeaconSource::schedule(std::string_view text, std::string* error) {
    std::vector<std::pair<double, std::function<void()>>> steps;
    int lineNumber = 0;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // Steps over the newline as well: for "0 enter\n5 exit" the newline is at 7, so 8
        // characters go and "5 exit" remains. A last line without a newline empties the text and
        // ends the loop.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the file.
        ++lineNumber;
        const auto parts = words(line);
        // words() gives no empty word, so front() has a character to look at once the list is
        // known not to be empty.
        if (parts.empty() || parts[0].front() == '#')
            continue;
        const auto where = "line " + std::to_string(lineNumber) + ": ";
        double delay = 0;
        auto [end, failed] = std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), delay);
        // The number must fill the whole word, so "5s" fails. from_chars also accepts "inf" and
        // "nan", which the finite check turns away.
        if (failed != std::errc() || end != parts[0].data() + parts[0].size() || !std::isfinite(delay) ||
            delay < 0)
            return refuse(error, where + "a line is SECONDS COMMAND");
        std::string reason;
        // `end` points into `line` itself, so the difference is the offset just past the number.
        // For "2.5 enter" it is 3, and parse() gets " enter", whose leading space words() skips.
        auto action = parse(line.substr(static_cast<std::size_t>(end - line.data())), &reason);
        if (!action)
            return refuse(error, where + reason);
        steps.emplace_back(delay, std::move(action));
    }
    attach();
    // Each delay counts from now, not from the line before: delays of 2 and 5 run three seconds
    // apart.
    for (auto& [delay, action] : steps)
        fnd::RunLoop::main().performAfterDelay(delay, this, std::move(action));
    return true;
}

} // namespace device
