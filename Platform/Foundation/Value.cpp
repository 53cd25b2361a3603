/*
 * Holds a tagged value whose texts, bytes, arrays and dictionaries sit in reference-counted boxes,
 * along with an insertion-ordered dictionary and a JSON writer. Copying a value adds a reference
 * through retain(), its destructor drops one through release(), and mutation passes through
 * detach(), which copies a box that others share. Boxes come from plain allocations or, for the
 * packed builders, from per-thread blocks; dictionary entries may come from per-thread chunks. The
 * last reference leads to destroyBox(), which gives the memory back to where it came from. An open
 * ValueReleaseRun gathers such releases in thread-local tables and settles them as it ends.
 */
#include "Platform/Foundation/Value.h"

#include "Platform/Foundation/Base64.h"
#include "Platform/Foundation/Utf8.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <tuple>

namespace fnd {

// The common head of the box types below. It has no virtual destructor and does not record its
// type, so a box must be destroyed through destroyBox() with the type tag of the Value that held
// it.
struct Value::Box {
    // Starts at 1 because the Value that makes the box owns it from the start; constructors and
    // adopt() therefore never call retain().
    std::atomic<std::uint32_t> references{1};
    // Position (from 1) in a block of boxes made together by the packed builders; 0 for a box of its own.
    std::uint32_t slot = 0;

    // A Value owning `box` (one reference).
    static Value adopt(Value::Type type, Box* box) {
        Value value;
        value.type_ = type;
        value.u_.box = box;
        return value;
    }
};

static_assert(sizeof(Value) == 16, "a Value is a tag and one word");

namespace {

struct TextBox : Value::Box {
    std::string text;
};
struct DataBox : Value::Box {
    Bytes data;
};
struct ArrayBox : Value::Box {
    Array array;
};
struct DictionaryBox : Value::Box {
    Dictionary dictionary;
};

// What the accessors refer to when asked for the wrong type, so that they can return a reference
// without making a temporary.
const Bytes emptyData;
const Array emptyArray;
const Dictionary emptyDictionary;

// An unchecked cast: the caller must already know from the type tag that the box really is a B.
template <typename B> B* as(Value::Box* box) {
    return static_cast<B*>(box);
}

// Blocks of boxes for values made in bulk (parsing): one allocation serves many boxes, and the block goes
// when its last box does. A block counts its boxes still to die, the slots not handed out included; boxes
// may die on any thread.
constexpr std::uint32_t blockCapacity = 128;
// The count sits at the front of a block or chunk, and what follows starts a full maximal
// alignment further on, so boxes and entries are correctly aligned.
constexpr std::size_t blockHeader = alignof(std::max_align_t);
static_assert(sizeof(std::atomic<std::uint32_t>) <= blockHeader);

std::atomic<std::uint32_t>& blockCount(char* block) {
    return *std::launder(reinterpret_cast<std::atomic<std::uint32_t>*>(block));
}

// Gives back `count` slots at once. fetch_sub answers the value before the subtraction, so
// equality means these were the last slots and this thread frees the block. A count of 0 does
// nothing, which lets callers pass a null block with it.
void releaseSlots(char* block, std::uint32_t count) {
    if (count && blockCount(block).fetch_sub(count, std::memory_order_acq_rel) == count) {
        blockCount(block).~atomic();
        ::operator delete(block);
    }
}

// While a ValueReleaseRun is open on the thread (see releaseSlot).
thread_local bool releaseRunOpen = false;
void releaseSlot(char* block);

// The block a thread is filling with boxes of one type.
template <typename B> struct BlockCursor {
    char* block = nullptr;
    std::uint32_t used = 0;

    // Runs as the thread ends, so a partly filled block does not wait for boxes that will never be
    // made.
    ~BlockCursor() { abandon(); }
    // Gives back the slots never handed out. With 100 of 128 used, 28 go here and the block lives
    // until those 100 boxes have died; if they already have, it is freed now.
    void abandon() {
        if (block)
            releaseSlots(block, blockCapacity - used);
        block = nullptr;
    }
    B* make() {
        if (!block || used == blockCapacity) {
            abandon();
            block = static_cast<char*>(::operator new(blockHeader + blockCapacity * sizeof(B)));
            new (block) std::atomic<std::uint32_t>(blockCapacity);
            used = 0;
        }
        B* box = new (block + blockHeader + used * sizeof(B)) B;
        // Counted from 1, so the first box of a block gets slot 1 and 0 keeps its meaning of a box
        // with its own allocation.
        box->slot = ++used;
        return box;
    }
};

// Each thread has one cursor for each box type, so handing out a box needs no lock, and all boxes
// in a block have the same size, as destroy() relies on to find the block's start.
template <typename B> B* makePacked() {
    thread_local BlockCursor<B> cursor;
    return cursor.make();
}

// Chunks of storage for the entries of packed dictionaries, on the same terms as the blocks of boxes: a
// thread carves allocations out of one chunk at a time, and the chunk goes when its last allocation does.
// A chunk is aligned to its size, so an allocation finds its chunk. Its count starts high while a thread
// still carves it, so that early frees never bring it to zero; the thread takes back the allocations it
// did not make when it moves on.
constexpr std::size_t poolChunkSize = 64 * 1024;
// Requests above this (8 KiB) get an allocation of their own in Dictionary::packed(). The limit
// also keeps the space left unused at the end of a chunk below an eighth of it.
constexpr std::size_t poolLargest = poolChunkSize / 8;
// Far more than the allocations that fit: with 16-byte units a 64 KiB chunk holds at most 4095 of
// them.
constexpr std::uint32_t poolOpenCount = 1u << 30;

void releasePoolChunk(char* chunk, std::uint32_t count) {
    if (blockCount(chunk).fetch_sub(count, std::memory_order_acq_rel) == count) {
        blockCount(chunk).~atomic();
        ::operator delete(chunk, std::align_val_t(poolChunkSize));
    }
}

struct PoolCursor {
    char* chunk = nullptr;
    std::size_t used = 0;
    std::uint32_t allocations = 0;

    ~PoolCursor() { abandon(); }
    // Swaps the high opening count for the true one. After 3 allocations it subtracts 2^30 - 3,
    // leaving one count for each of the 3 not yet freed; if all were freed already, the chunk goes
    // here.
    void abandon() {
        if (chunk)
            releasePoolChunk(chunk, poolOpenCount - allocations);
        chunk = nullptr;
    }
    // `bytes` must not exceed poolLargest: a fresh chunk is not checked again for room.
    void* allocate(std::size_t bytes) {
        // Rounded up so that the next allocation is aligned too: with a unit of 16, 100 bytes take
        // 112.
        bytes = (bytes + blockHeader - 1) / blockHeader * blockHeader;
        if (!chunk || used + bytes > poolChunkSize) {
            abandon();
            chunk = static_cast<char*>(::operator new(poolChunkSize, std::align_val_t(poolChunkSize)));
            new (chunk) std::atomic<std::uint32_t>(poolOpenCount);
            // The first bytes hold the count, so allocations begin after them.
            used = blockHeader;
            allocations = 0;
        }
        void* p = chunk + used;
        used += bytes;
        ++allocations;
        return p;
    }
};

void* poolAllocate(std::size_t bytes) {
    thread_local PoolCursor cursor;
    return cursor.allocate(bytes);
}

// May run on any thread, since it touches only the chunk's atomic count and not the cursor of the
// thread that made the allocation.
void poolFree(void* p) {
    // Clearing the low 16 bits gives the chunk's start, because chunks are aligned to 64 KiB:
    // 0x7f12345678 becomes 0x7f12340000.
    const auto address = reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t(poolChunkSize - 1);
    releasePoolChunk(reinterpret_cast<char*>(address), 1);
}

template <typename B> void destroy(Value::Box* box) {
    B* b = as<B>(box);
    // Read before the destructor runs, as the box may not be looked at afterwards.
    const std::uint32_t slot = b->slot;
    if (slot == 0) {
        delete b;
        return;
    }
    // Steps back over the boxes before this one and the header: slot 3 lies two boxes past the
    // header.
    char* block = reinterpret_cast<char*>(b) - (slot - 1) * sizeof(B) - blockHeader;
    // The contents go before the slot is given back. They may include boxes of the same block, and
    // this box's own slot keeps the block alive until they are done.
    b->~B();
    releaseSlot(block);
}

// The block whose slots this thread let go of last, not yet given back, while a ValueReleaseRun is open:
// values made together die together, and a run of them in one block costs one atomic step.
struct HeldSlots {
    char* block = nullptr;
    std::uint32_t count = 0;
    // Works on an empty holder too, where the count is 0 and the block null.
    void giveBack() {
        releaseSlots(block, count);
        block = nullptr;
        count = 0;
    }
};
thread_local HeldSlots heldSlots;

void releaseSlot(char* block) {
    HeldSlots& held = heldSlots;
    if (!releaseRunOpen) {
        releaseSlots(block, 1);
        return;
    }
    // Only one block is remembered, so moving to another settles the previous one first. This
    // frees raw memory at most and runs no destructors, so it cannot come back into releaseSlot().
    if (held.block != block) {
        held.giveBack();
        held.block = block;
    }
    ++held.count;
}

// The type must be the one the box was made for, as it selects the destructor. Types without a box
// do nothing.
void destroyBox(Value::Type type, Value::Box* box) {
    switch (type) {
    case Value::Type::Text:
        destroy<TextBox>(box);
        break;
    case Value::Type::Data:
        // Data has no packed builder, so its box is always an allocation of its own and needs no
        // look at the slot.
        delete as<DataBox>(box);
        break;
    case Value::Type::Array:
        destroy<ArrayBox>(box);
        break;
    case Value::Type::Dictionary:
        destroy<DictionaryBox>(box);
        break;
    default:
        break;
    }
}

// References to shared storage let go of on this thread while a ValueReleaseRun is open, counted a few boxes
// at a time: a text that many objects share is let go of once a run rather than once a value, and two threads
// letting go of the same texts do not pass its box between them at every value.
struct HeldReferences {
    // `count` is the number of references let go of but not yet subtracted from the box. They keep
    // the box alive meanwhile, so its address cannot be reused by another box while the entry
    // names it.
    struct Entry {
        Value::Box* box = nullptr;
        Value::Type type = Value::Type::Null;
        std::uint32_t count = 0;
    };
    std::array<Entry, 64> entries;

    // Subtracts the gathered references in one step and destroys the box if nobody else holds one.
    // An entry never used has a null box and is skipped.
    static void giveBack(const Entry& entry) {
        if (entry.box &&
            entry.box->references.fetch_sub(entry.count, std::memory_order_acq_rel) == entry.count)
            destroyBox(entry.type, entry.box);
    }
    void add(Value::Type type, Value::Box* box) {
        const auto place = reinterpret_cast<std::uintptr_t>(box);
        // Each address has one possible place among the 64. Two boxes that fall on the same place
        // push each other out, which costs extra atomic steps but loses no reference.
        Entry& entry = entries[((place >> 4) ^ (place >> 12)) % entries.size()];
        if (entry.box == box) {
            ++entry.count;
            return;
        }
        // The entry is taken over before what it held goes: letting go of a box may let go of others.
        const Entry previous = entry;
        entry = {box, type, 1};
        giveBack(previous);
    }
    // Each entry is emptied before its box is let go of, so it cannot be given back twice.
    void giveBackAll() {
        for (Entry& entry : entries)
            giveBack(std::exchange(entry, {}));
    }
};
thread_local HeldReferences heldReferences;

} // namespace

namespace {
std::size_t hashKey(std::string_view key);
} // namespace

// Only the outermost run finds the flag clear and sets opened_; the destructors of nested runs
// then return without settling anything.
ValueReleaseRun::ValueReleaseRun() noexcept : opened_(!releaseRunOpen) {
    releaseRunOpen = true;
}

ValueReleaseRun::~ValueReleaseRun() {
    if (!opened_)
        return;
    // Closed first: what goes now goes at once.
    releaseRunOpen = false;
    heldReferences.giveBackAll();
    // Boxes destroyed in the step above returned their slots one by one, as the run was already
    // closed, so what remains here is what was gathered while it was open.
    heldSlots.giveBack();
}

// --- Construction and storage -------------------------------------------------------------------------

Value::Value(const char* text) : Value(std::string_view(text ? text : "")) {}

Value::Value(std::string_view text) : Value(std::string(text)) {}

Value::Value(std::string text) : type_(Type::Text) {
    auto* b = new TextBox;
    b->text = std::move(text);
    u_.box = b;
}

Value::Value(Bytes data) : type_(Type::Data) {
    auto* b = new DataBox;
    b->data = std::move(data);
    u_.box = b;
}

Value::Value(fnd::Array array) : type_(Type::Array) {
    auto* b = new ArrayBox;
    b->array = std::move(array);
    u_.box = b;
}

Value::Value(fnd::Dictionary dictionary) : type_(Type::Dictionary) {
    auto* b = new DictionaryBox;
    b->dictionary = std::move(dictionary);
    u_.box = b;
}

// Copies the text into a box from the thread's current block. Characters too many for the string's
// own buffer still take an allocation outside the block.
Value Value::packedText(std::string_view text) {
    auto* b = makePacked<TextBox>();
    b->text.assign(text.data(), text.size());
    return Box::adopt(Type::Text, b);
}

Value Value::sharedText(std::string_view text) {
    // Texts that fit in a std::string's own buffer: each box is then one allocation, and these are the
    // texts that repeat. The thread remembers the last text of each of a few hundred places.
    constexpr std::size_t longest = 15, places = 512;
    if (text.size() > longest)
        return Value(text);
    thread_local std::array<Value, places> recent;
    // A text has one place, and a different text with the same place replaces it. Values handed
    // out before keep their storage through their own references.
    Value& remembered = recent[hashKey(text) % places];
    // A place not used yet holds a null Value, which isText() rules out.
    if (!remembered.isText() || remembered.asText() != text)
        remembered = Value(text);
    // The copy shares the remembered box, so changing the returned Value while the thread still
    // remembers the text makes detach() copy it first.
    return remembered;
}

Value Value::packedArray(fnd::Array array) {
    auto* b = makePacked<ArrayBox>();
    b->array = std::move(array);
    return Box::adopt(Type::Array, b);
}

// Only the box comes from a block here. The entries stay in whatever storage the dictionary
// brings, which is pooled when it was made by Dictionary::packed().
Value Value::packedDictionary(fnd::Dictionary dictionary) {
    auto* b = makePacked<DictionaryBox>();
    b->dictionary = std::move(dictionary);
    return Box::adopt(Type::Dictionary, b);
}

Value Value::array(std::initializer_list<Value> items) {
    return Value(fnd::Array(items));
}

Value Value::dictionary(std::initializer_list<std::pair<std::string_view, Value>> entries) {
    return Value(fnd::Dictionary(entries));
}

Value Value::data(const void* bytes, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    return Value(Bytes(p, p + size));
}

// One lasting null, made on first use, so that failed lookups can return a reference.
const Value& Value::null() {
    static const Value value;
    return value;
}

// Relaxed order is enough: the Value being copied already holds a reference, so the box cannot go
// away during the step.
void Value::retain() const noexcept {
    if (holdsBox(type_))
        u_.box->references.fetch_add(1, std::memory_order_relaxed);
}

// Leaves the tag and pointer as they are, so it is for a Value that is about to end, as in the
// destructor.
void Value::release() noexcept {
    if (!holdsBox(type_))
        return;
    // Held by this Value alone, the storage cannot gain or lose a reference elsewhere meanwhile: it goes
    // without the atomic step (most parsed values, and texts once their document is gone).
    if (u_.box->references.load(std::memory_order_acquire) != 1) {
        // The box's count is not lowered yet; the reference passes to the thread's table, which
        // subtracts it later.
        if (releaseRunOpen) {
            heldReferences.add(type_, u_.box);
            return;
        }
        // Another thread may have let go since the load above, so the subtraction itself decides
        // who was last.
        if (u_.box->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
    }
    destroyBox(type_, u_.box);
}

// Gives this Value storage of its own before a mutation.
void Value::detach() {
    // References waiting in a ValueReleaseRun still count here. A box may thus be copied although
    // nobody reads it any more, but one in use elsewhere is never changed.
    if (!holdsBox(type_) || u_.box->references.load(std::memory_order_acquire) == 1)
        return;
    Value copy;
    switch (type_) {
    case Type::Text:
        copy = Value(std::string(as<TextBox>(u_.box)->text));
        break;
    case Type::Data:
        copy = Value(Bytes(as<DataBox>(u_.box)->data));
        break;
    case Type::Array:
        // Copies one level: the elements are Values that go on sharing their own boxes until they
        // are changed in turn.
        copy = Value(fnd::Array(as<ArrayBox>(u_.box)->array));
        break;
    case Type::Dictionary:
        copy = Value(fnd::Dictionary(as<DictionaryBox>(u_.box)->dictionary));
        break;
    default:
        return;
    }
    // The old box leaves with `copy`, whose destructor drops this Value's former reference.
    swap(copy);
}

// --- Reading ------------------------------------------------------------------------------------------

bool Value::asBool(bool fallback) const {
    switch (type_) {
    case Type::Bool:
        return u_.b;
    case Type::Integer:
        return u_.i != 0;
    case Type::Real:
        return std::isnan(u_.d) ? fallback : u_.d != 0;
    default:
        return fallback;
    }
}

std::int64_t Value::asInt(std::int64_t fallback) const {
    switch (type_) {
    case Type::Bool:
        return u_.b ? 1 : 0;
    case Type::Integer:
        return u_.i;
    case Type::Real:
        if (std::isnan(u_.d))
            return fallback;
        // The literal rounds to 2^63 as a double, the first value beyond the range. The cast below
        // would be undefined for it, so both ends are clamped first.
        if (u_.d >= 9223372036854775807.0)
            return INT64_MAX;
        if (u_.d <= -9223372036854775808.0)
            return INT64_MIN;
        return static_cast<std::int64_t>(u_.d);
    default:
        return fallback;
    }
}

double Value::asReal(double fallback) const {
    switch (type_) {
    case Type::Bool:
        return u_.b ? 1 : 0;
    case Type::Integer:
        return static_cast<double>(u_.i);
    case Type::Real:
        // NaN is returned as it is; the fallback is for types that are not numbers.
        return u_.d;
    default:
        return fallback;
    }
}

std::string_view Value::asText() const {
    // Not a null pointer for other types either: callers hand data() to C interfaces.
    return type_ == Type::Text ? std::string_view(as<TextBox>(u_.box)->text) : std::string_view("", 0);
}

const Bytes& Value::asData() const {
    return type_ == Type::Data ? as<DataBox>(u_.box)->data : emptyData;
}

const fnd::Array& Value::asArray() const {
    return type_ == Type::Array ? as<ArrayBox>(u_.box)->array : emptyArray;
}

const fnd::Dictionary& Value::asDictionary() const {
    return type_ == Type::Dictionary ? as<DictionaryBox>(u_.box)->dictionary : emptyDictionary;
}

namespace {

std::string_view skipSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r' || text.front() == '\f' || text.front() == '\v'))
        text.remove_prefix(1);
    return text;
}

std::string numberText(double d) {
    return fmt::format("{}", d);
}

} // namespace

std::int64_t Value::integerValue() const {
    if (type_ != Type::Text)
        return asInt();
    std::string_view text = skipSpace(asText());
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    // The negative side reaches one further: the magnitude of INT64_MIN is 9223372036854775808.
    const std::uint64_t limit = negative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX);
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. For "9223372036854775808" the magnitude is
        // 922337203685477580 when the final 8 arrives; (limit - 8) / 10 is one less, so the result
        // becomes the limit. Further digits leave it there.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    // The magnitude of INT64_MIN does not fit an int64, so it cannot be converted and negated like
    // the others.
    if (negative)
        return magnitude == std::uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

double Value::doubleValue() const {
    if (type_ != Type::Text)
        return asReal();
    std::string_view text = skipSpace(asText());
    // from_chars accepts a minus sign but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // Only decimal forms: "inf" and "nan" are not numbers here.
    const std::size_t start = !text.empty() && text.front() == '-' ? 1 : 0;
    if (text.size() <= start || !((text[start] >= '0' && text[start] <= '9') || text[start] == '.'))
        return 0;
    double number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec == std::errc::result_out_of_range)
        return text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    // Reading stops at the first character that does not belong to the number, so "2.5kg" gives
    // 2.5. A lone "." passes the check above but is no number and gives 0.
    return ec == std::errc() ? number : 0;
}

bool Value::boolValue() const {
    if (type_ != Type::Text)
        return asBool();
    for (const char c : skipSpace(asText())) {
        // Signs and zeros decide nothing, so "-0" runs to the end and reads as false, while "010"
        // is true at its 1.
        if (c == '+' || c == '-' || c == '0')
            continue;
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

std::string Value::stringValue() const {
    switch (type_) {
    case Type::Text:
        return std::string(asText());
    case Type::Bool:
        return u_.b ? "1" : "0";
    case Type::Integer:
        return fmt::format("{}", u_.i);
    case Type::Real:
        return numberText(u_.d);
    default:
        return {};
    }
}

const Value& Value::operator[](std::string_view key) const {
    const Value* value = find(key);
    return value ? *value : null();
}

const Value& Value::element(std::size_t index) const {
    if (type_ != Type::Array)
        return null();
    const auto& array = as<ArrayBox>(u_.box)->array;
    return index < array.size() ? array[index] : null();
}

// The pointer leads into the dictionary's entry storage, so it is good only until entries are
// added or removed, or the storage goes.
const Value* Value::find(std::string_view key) const {
    return type_ == Type::Dictionary ? as<DictionaryBox>(u_.box)->dictionary.find(key) : nullptr;
}

// Numbers, booleans and dates have size 0, so empty() is true for the integer 5.
std::size_t Value::size() const {
    switch (type_) {
    case Type::Text:
        return as<TextBox>(u_.box)->text.size();
    case Type::Data:
        return as<DataBox>(u_.box)->data.size();
    case Type::Array:
        return as<ArrayBox>(u_.box)->array.size();
    case Type::Dictionary:
        return as<DictionaryBox>(u_.box)->dictionary.size();
    default:
        return 0;
    }
}

// --- Mutation -----------------------------------------------------------------------------------------

fnd::Array& Value::mutableArray() {
    if (type_ != Type::Array)
        *this = Value(fnd::Array());
    detach();
    return as<ArrayBox>(u_.box)->array;
}

fnd::Dictionary& Value::mutableDictionary() {
    if (type_ != Type::Dictionary)
        *this = Value(fnd::Dictionary());
    detach();
    return as<DictionaryBox>(u_.box)->dictionary;
}

// `value` holds its own reference, so putting a dictionary into itself is sound: the box is then
// shared, detach() copies it, and the entry keeps the old state rather than forming a cycle.
void Value::set(std::string_view key, Value value) {
    mutableDictionary().set(key, std::move(value));
}

bool Value::remove(std::string_view key) {
    // Looks first, so that a missing key neither copies shared storage nor turns another type into
    // a dictionary.
    if (type_ != Type::Dictionary || !find(key))
        return false;
    return mutableDictionary().remove(key);
}

void Value::append(Value value) {
    mutableArray().push_back(std::move(value));
}

bool operator==(const Value& a, const Value& b) {
    using Type = Value::Type;
    const bool aNumeric = a.type_ == Type::Integer || a.type_ == Type::Real;
    const bool bNumeric = b.type_ == Type::Integer || b.type_ == Type::Real;
    if (aNumeric && bNumeric) {
        // Two integers are compared exactly. As doubles, 2^53 and 2^53 + 1 would be equal.
        if (a.type_ == Type::Integer && b.type_ == Type::Integer)
            return a.u_.i == b.u_.i;
        return a.asReal() == b.asReal();
    }
    if (a.type_ != b.type_)
        return false;
    // Copies that still share a box are equal without a walk through their contents.
    if (Value::holdsBox(a.type_) && a.u_.box == b.u_.box)
        return true;
    switch (a.type_) {
    case Type::Null:
        return true;
    case Type::Bool:
        return a.u_.b == b.u_.b;
    case Type::Date:
        return a.u_.d == b.u_.d;
    case Type::Text:
        return a.asText() == b.asText();
    case Type::Data:
        return a.asData() == b.asData();
    case Type::Array:
        return a.asArray() == b.asArray();
    case Type::Dictionary:
        return a.asDictionary() == b.asDictionary();
    default:
        return false;
    }
}

// --- Dictionary ---------------------------------------------------------------------------------------

namespace {
// Up to this many entries a key is found by comparing in turn, and no index is built unless
// packed() was told to expect more.
constexpr std::size_t linearLimit = 8;

// Keys are mostly short names: a key of up to eight bytes is read as one word (two overlapping halves, or
// its first, middle and last byte), a longer one word by word, each mixed in by a multiplication. The index
// takes the low bits, so the high ones are folded down.
std::size_t hashKey(std::string_view key) {
    const auto* p = reinterpret_cast<const unsigned char*>(key.data());
    const std::size_t n = key.size();
    auto word = [](const unsigned char* at) {
        std::uint64_t w;
        std::memcpy(&w, at, 8);
        return w;
    };
    // The length takes part because short keys can yield the same bytes below: "a" and "aa" both
    // give three times the letter a.
    std::uint64_t h = n * 0x9E3779B97F4A7C15ull;
    if (n > 8) {
        // Stops before the final word, which is read from the end and may overlap the one before.
        // For 20 bytes the loop reads at 0 and 8, and the last word covers bytes 12 to 19.
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            h = (h ^ word(p + i)) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        h ^= word(p + n - 8);
    } else if (n >= 4) {
        std::uint32_t first, last;
        // Copied rather than read through a cast pointer, as a key may start at any address.
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        h ^= first | std::uint64_t(last) << 32;
    } else if (n > 0) {
        // One byte fills all three places, two bytes give first, second, second, and three give
        // each once.
        h ^= p[0] | std::uint64_t(p[n / 2]) << 8 | std::uint64_t(p[n - 1]) << 16;
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::size_t>(h ^ h >> 32);
}

// Slots of an index for `count` entries: a power of two, at most half full.
std::size_t indexCapacity(std::size_t count) {
    // 8 entries get 16 slots and 9 get 32. The power of two lets a mask replace the remainder, and
    // the free half ensures that a search for an absent key meets an empty slot and ends.
    std::size_t capacity = 16;
    while (capacity < count * 2)
        capacity *= 2;
    return capacity;
}
} // namespace

Dictionary::Dictionary(std::initializer_list<std::pair<std::string_view, Value>> entries) {
    reserve(entries.size());
    // A key listed twice keeps its first position and takes its last value.
    for (const auto& [key, value] : entries)
        set(key, value);
}

// The index can be copied as it is, because it holds entry positions rather than pointers. The
// copy's entries get an allocation of their own, exactly as large as needed, even when the
// source's are pooled.
Dictionary::Dictionary(const Dictionary& other) : index_(other.index_) {
    if (other.size_ == 0)
        return;
    auto* fresh = static_cast<Entry*>(::operator new(other.size_ * sizeof(Entry)));
    try {
        std::uninitialized_copy_n(other.entries_, other.size_, fresh);
    } catch (...) {
        ::operator delete(fresh);
        // uninitialized_copy_n has already destroyed the entries it made, so only the raw memory
        // had to be freed.
        throw;
    }
    entries_ = fresh;
    size_ = capacity_ = other.size_;
}

Dictionary::Dictionary(Dictionary&& other) noexcept
    : entries_(std::exchange(other.entries_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)), pooled_(std::exchange(other.pooled_, false)),
      index_(std::move(other.index_)) {
    // An index left behind would name entries the source no longer has; cleared, the source is an
    // ordinary empty dictionary.
    other.index_.clear();
}

Dictionary& Dictionary::operator=(const Dictionary& other) {
    if (this != &other) {
        // The copy is finished before anything here changes, so if it throws this dictionary keeps
        // its contents.
        Dictionary copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Dictionary& Dictionary::operator=(Dictionary&& other) noexcept {
    if (this != &other) {
        releaseStorage();
        entries_ = std::exchange(other.entries_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        pooled_ = std::exchange(other.pooled_, false);
        index_ = std::move(other.index_);
        other.index_.clear();
    }
    return *this;
}

Dictionary::~Dictionary() {
    releaseStorage();
}

Dictionary Dictionary::packed(std::size_t capacity) {
    Dictionary dictionary;
    if (capacity == 0)
        return dictionary;
    // Sized for the keys to come, the index is made once rather than rebuilt as it fills.
    if (capacity > linearLimit)
        dictionary.index_.assign(indexCapacity(capacity), 0);
    // Too large for a chunk: the entries get a separate allocation, and pooled_ stays false so
    // that it is freed as one.
    if (capacity * sizeof(Entry) > poolLargest) {
        dictionary.reserve(capacity);
        return dictionary;
    }
    dictionary.entries_ = static_cast<Entry*>(poolAllocate(capacity * sizeof(Entry)));
    dictionary.capacity_ = static_cast<std::uint32_t>(capacity);
    dictionary.pooled_ = true;
    return dictionary;
}

// Leaves index_ alone. reallocate() needs it kept, as entries hold their positions; other callers
// replace it or are ending.
void Dictionary::releaseStorage() noexcept {
    if (!entries_)
        return;
    std::destroy_n(entries_, size_);
    if (pooled_)
        poolFree(entries_);
    else
        ::operator delete(entries_);
    entries_ = nullptr;
    size_ = capacity_ = 0;
    pooled_ = false;
}

// `capacity` must be at least size_. A packed dictionary that outgrows its share moves to an
// allocation of its own here, and releaseStorage() returns the share to its chunk.
void Dictionary::reallocate(std::size_t capacity) {
    auto* fresh = static_cast<Entry*>(::operator new(capacity * sizeof(Entry)));
    std::uninitialized_move_n(entries_, size_, fresh);
    // Saved because releaseStorage() sets the size to 0 after destroying the moved-from entries.
    const std::uint32_t size = size_;
    releaseStorage();
    entries_ = fresh;
    size_ = size;
    capacity_ = static_cast<std::uint32_t>(capacity);
}

// Answers size_ when the key is absent, which is never a valid position.
std::size_t Dictionary::indexOf(std::string_view key) const {
    if (index_.empty()) {
        for (std::size_t i = 0; i < size_; ++i) {
            if (entries_[i].first == key)
                return i;
        }
        return size_;
    }
    const std::size_t mask = index_.size() - 1;
    // Walks on from the key's own slot, wrapping at the end of the table. An empty slot proves the
    // key absent, since insertion would have used it.
    for (std::size_t slot = hashKey(key) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = index_[slot];
        if (entry == 0)
            return size_;
        if (entries_[entry - 1].first == key)
            return entry - 1;
    }
}

// The key must not be in the index yet, and the table must have a free slot, or the search would
// not end.
void Dictionary::insertIntoIndex(std::size_t entry) {
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = hashKey(entries_[entry].first) & mask;
    while (index_[slot] != 0)
        slot = (slot + 1) & mask;
    index_[slot] = static_cast<std::uint32_t>(entry + 1);
}

// At 8 entries or fewer the index is dropped and searches go back to comparing in turn.
void Dictionary::rebuildIndex() {
    index_.clear();
    if (size_ <= linearLimit)
        return;
    index_.assign(indexCapacity(size_), 0);
    for (std::size_t i = 0; i < size_; ++i)
        insertIntoIndex(i);
}

const Value* Dictionary::find(std::string_view key) const {
    const std::size_t i = indexOf(key);
    return i < size_ ? &entries_[i].second : nullptr;
}

const Value& Dictionary::operator[](std::string_view key) const {
    const Value* value = find(key);
    return value ? *value : Value::null();
}

std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> keys;
    keys.reserve(size_);
    for (const auto& entry : *this)
        keys.push_back(entry.first);
    return keys;
}

// The returned reference is good until entries are next added or removed: growth moves them to new
// storage.
Value& Dictionary::slot(std::string_view key) {
    // Where the search for the key ends is where a new key goes in the index: one hash a key.
    std::size_t free = 0;
    if (index_.empty()) {
        for (std::size_t i = 0; i < size_; ++i) {
            if (entries_[i].first == key)
                return entries_[i].second;
        }
    } else {
        const std::size_t mask = index_.size() - 1;
        for (free = hashKey(key) & mask;; free = (free + 1) & mask) {
            const std::uint32_t entry = index_[free];
            if (entry == 0)
                break;
            if (entries_[entry - 1].first == key)
                return entries_[entry - 1].second;
        }
    }
    // Capacity grows 4, 8, 16 and so on, so adding many keys moves each entry only a few times on
    // average.
    if (size_ == capacity_)
        reallocate(std::max<std::size_t>(4, std::size_t(capacity_) * 2));
    new (entries_ + size_)
        Entry(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple());
    // Counted only once the entry is fully built, so a failed construction leaves the dictionary
    // as it was.
    ++size_;
    // `free` still fits after a reallocation, as the index does not depend on where the entries
    // lie. Without packing, the ninth key builds a table of 32 slots, keys up to the sixteenth
    // fill their found slot, and the seventeenth rebuilds it with 64.
    if (!index_.empty() && std::size_t(size_) * 2 <= index_.size())
        index_[free] = size_;
    else if (size_ > linearLimit)
        rebuildIndex();
    return entries_[size_ - 1].second;
}

void Dictionary::set(std::string_view key, Value value) {
    slot(key) = std::move(value);
}

bool Dictionary::remove(std::string_view key) {
    const std::size_t i = indexOf(key);
    if (i == size_)
        return false;
    // Shifts the later entries down by one, which keeps their order and leaves the last one
    // moved-from, to be destroyed next.
    std::move(entries_ + i + 1, entries_ + size_, entries_ + i);
    std::destroy_at(entries_ + size_ - 1);
    --size_;
    // Every entry after the removed one has a new position, so the whole index is made again; a
    // removal costs time in proportion to the size.
    rebuildIndex();
    return true;
}

// Keeps the entry storage, pooled or not, for reuse; only the entries and the index go.
void Dictionary::clear() {
    std::destroy_n(entries_, size_);
    size_ = 0;
    index_.clear();
}

void Dictionary::reserve(std::size_t count) {
    if (count > capacity_)
        reallocate(count);
}

// Keys are unique within a dictionary, so with equal sizes it is enough that each entry of one has
// its match in the other.
bool operator==(const Dictionary& a, const Dictionary& b) {
    if (a.size() != b.size())
        return false;
    for (const auto& [key, value] : a) {
        const Value* other = b.find(key);
        if (!other || !(*other == value))
            return false;
    }
    return true;
}

// --- JSON writing -------------------------------------------------------------------------------------

namespace {

void writeString(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        // Unsigned, because a plain char may be negative for bytes from 0x80 up and would then
        // pass for a control character.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += fmt::format("\\u{:04x}", c);
            } else if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                const std::size_t length = utf8SequenceLength(text, i);
                if (length == 0) {
                    out += "\\ufffd"; // not UTF-8: keep the output valid JSON
                } else {
                    // A whole multi-byte character is copied unescaped. `continue` passes over the
                    // ++i below, as i has already moved past it; a byte that is not UTF-8 advances
                    // by one and is replaced on its own.
                    out.append(text.substr(i, length));
                    i += length;
                    continue;
                }
            }
        }
        ++i;
    }
    out += '"';
}

void writeReal(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    const std::size_t start = out.size();
    fmt::format_to(std::back_inserter(out), "{}", d);
    // Searches only the number just written, from `start`. 3.0 is written as "3" and becomes
    // "3.0", while "2.5" and "1e+20" stay as they are.
    if (out.find_first_of(".e", start) == std::string::npos)
        out += ".0";
}

// Appends to one string throughout and calls itself for nested values, so stack use grows with the
// depth of nesting.
void writeJSON(std::string& out, const Value& value) {
    switch (value.type()) {
    case Value::Type::Null:
        out += "null";
        break;
    case Value::Type::Bool:
        out += value.asBool() ? "true" : "false";
        break;
    case Value::Type::Integer:
        fmt::format_to(std::back_inserter(out), "{}", value.asInt());
        break;
    case Value::Type::Real:
        writeReal(out, value.asReal());
        break;
    case Value::Type::Text:
        writeString(out, value.asText());
        break;
    case Value::Type::Date:
        // Dates, and data below, come out as ordinary JSON strings; nothing in the output marks
        // their type.
        writeString(out, value.asDate().iso8601());
        break;
    case Value::Type::Data:
        writeString(out, base64Encode(value.asData()));
        break;
    case Value::Type::Array: {
        out += '[';
        bool first = true;
        for (const Value& item : value.asArray()) {
            if (!first)
                out += ',';
            first = false;
            writeJSON(out, item);
        }
        out += ']';
        break;
    }
    case Value::Type::Dictionary: {
        out += '{';
        bool first = true;
        // Entries are written in insertion order, so two dictionaries that compare equal can give
        // different JSON.
        for (const auto& [key, item] : value.asDictionary()) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, key);
            out += ':';
            writeJSON(out, item);
        }
        out += '}';
        break;
    }
    }
}

} // namespace

std::string Value::toJSON() const {
    std::string out;
    writeJSON(out, *this);
    return out;
}

std::ostream& operator<<(std::ostream& stream, const Value& value) {
    return stream << value.toJSON();
}

} // namespace fnd
