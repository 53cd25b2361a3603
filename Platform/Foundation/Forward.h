// Declarations of the Foundation layer, for headers that only pass its types along.
#pragma once

#include <cstdint>
#include <vector>

namespace fnd {

class Bundle;
class Calendar;
class Clock;
class DateFormatter;
class Dictionary;
class DispatchQueue;
class KeyedDecoder;
class KeyedEncoder;
class Locale;
class NotificationCenter;
class ObserverToken;
class Operation;
class OperationQueue;
class RealClock;
class RunLoop;
class StringsTable;
class TimeZone;
class Timer;
class UserDefaults;
class Value;
class VirtualClock;
struct Date;
struct DateComponents;
struct Notification;

using Array = std::vector<Value>;
using Bytes = std::vector<std::uint8_t>;
using TimeInterval = double;

} // namespace fnd
