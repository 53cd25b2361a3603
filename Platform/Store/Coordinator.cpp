/*
 * Brings a store into use, replaces it when it can't be used, and translates object identities to
 * and from text and keys. addStore() is the main path: it looks for known damage, opens the file
 * and checks the carried tables, and on failure renames the file and opens a new one at the same
 * path. The open state sits in impl_ and is guarded by mutex_, which is not recursive, so the
 * private steps called from here run with it already held. Handing out keys and parsing URIs take
 * no lock.
 */
#include "Platform/Store/Coordinator.h"

#include "Platform/Foundation/Assert.h"
#include "Platform/Store/CoordinatorParts.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <sstream>

namespace store {

namespace internal {

std::atomic<std::uint64_t> storeWrites{0};

// One identifier per line, in the recorded order. Blank lines are dropped, so "A", an empty line
// and "B" give two entries, and empty text gives none.
std::vector<std::string> versionList(const std::string& recorded) {
    std::vector<std::string> out;
    std::stringstream in(recorded);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            out.push_back(line);
    return out;
}

std::string newUUID() {
    std::random_device rd;
    std::mt19937_64 gen(
        (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // 32 hex digits, 4 hyphens and the terminator take 37 bytes.
    char buf[40];
    std::uint64_t a = gen(), b = gen();
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                  static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return buf;
}

void removeSideFiles(const std::string& storePath) {
    constexpr int kSideFiles = 8;
    // Most of the sixteen names tried may not exist. The error_code overload neither throws for
    // them nor stops the loop.
    std::error_code ignored;
    for (int n = 1; n <= kSideFiles; ++n)
        for (const char* suffix : {"", "-journal"})
            std::filesystem::remove(storePath + "-side" + std::to_string(n) + suffix, ignored);
}

void recheckTextIndexes(Coordinator::Impl& impl) {
    std::string ignored;
    for (auto& table : impl.tables)
        for (auto& index : table->textIndexes)
            index.recheck(impl.db, &ignored);
}

} // namespace internal

using namespace internal;

namespace {

std::string timeStamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// SQLite writes a store's header with its first statement: an empty file (with nothing in a WAL either) is a
// store that lost its content, not a new one.
bool isEmptyFile(const std::string& file) {
    // A size that can't be read counts as not empty, so a failed query alone never condemns a
    // store.
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(file, sizeError);
    return !sizeError && size == 0;
}

// Why the store at path is not to be opened as it is, or empty when nothing is known against it.
std::string knownUnusable(const std::string& path, bool existed) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(Coordinator::Impl::damageMarker(path), ec))
        return "it was found damaged while in use";
    // A path that did not exist is a new store, not an empty one. A WAL with content clears an
    // empty main file, since committed pages may still be only there.
    if (existed && isEmptyFile(path) && (!fs::exists(path + "-wal", ec) || isEmptyFile(path + "-wal")))
        return "the file is empty";
    return {};
}

// The user's own data lives in the file at path: it is kept beside the new store, renamed with a time stamp
// (its companions with it), rather than deleted. aside receives its new name; message, why it could not move.
[[nodiscard]] bool moveAside(const std::string& path, std::string& aside, std::string& message) {
    namespace fs = std::filesystem;
    std::error_code ec;
    aside = path + ".damaged-" + timeStamp();
    // Two moves within one second would get the same name, so the later ones end in -2, -3 and so
    // on.
    for (int n = 2; fs::exists(aside, ec); ++n)
        aside = path + ".damaged-" + timeStamp() + "-" + std::to_string(n);
    // The main file goes first: if it can't be renamed, its companions and the damage marker stay
    // where they were.
    fs::rename(path, aside, ec);
    if (ec) {
        message += "; the file could not be moved aside: " + ec.message();
        return false;
    }
    // SQLite finds a WAL or journal by the database's name, so these must take the new name too,
    // and must not stay beside the new store. A failure here is not reported.
    for (const char* suffix : kStoreCompanionSuffixes) {
        if (fs::exists(path + suffix, ec))
            fs::rename(path + suffix, aside + suffix, ec);
    }
    // The marker belongs to the path, not to the file: left behind, it would condemn the new store
    // at the next addStore().
    fs::remove(Coordinator::Impl::damageMarker(path), ec);
    return true;
}

} // namespace

// ---- Lifecycle

Coordinator::Coordinator(std::shared_ptr<const Model> model)
    : model_(std::move(model)), impl_(std::make_unique<Impl>()) {
    storeId_ = hashText(newUUID());
    // Without a store, keys are still handed out so that scratch objects have identities.
    impl_->nextKey = std::make_unique<std::atomic<std::int64_t>[]>(model_->entities().size());
}

Coordinator::~Coordinator() {
    // Stopped explicitly, while the other members of Impl still exist.
    impl_->checkpointer.stop();
}

std::shared_ptr<Coordinator> Coordinator::create(std::shared_ptr<const Model> model) {
    if (!model || !model->isFinished()) {
        fnd::log("A store coordinator needs a finished model");
        return nullptr;
    }
    // The constructor is private, so std::make_shared can't reach it.
    return std::shared_ptr<Coordinator>(new Coordinator(std::move(model)));
}

bool Coordinator::hasStore() const {
    std::lock_guard lock(mutex_);
    return impl_->open;
}

StoreMetadata Coordinator::metadata() const {
    std::lock_guard lock(mutex_);
    return impl_->metadata;
}

bool Coordinator::addInMemoryStore(std::string* error) {
    std::lock_guard lock(mutex_);
    return openAt(":memory:", error);
}

bool Coordinator::addStore(const std::string& path, std::string* error) {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    // Taken before openAt(), which may create the file. A failed open at a new path is then
    // reported, with nothing moved aside.
    bool existed = std::filesystem::exists(path, ec);
    movedAsidePath_.clear();
    carryOverReport_ = {};
    std::string message = knownUnusable(path, existed);
    if (message.empty() && openAt(path, &message) && checkCarriedTables(&message))
        return true;
    // The checkpointer and the connection must let go of the file before it is renamed.
    impl_->checkpointer.stop();
    impl_->db.close();
    impl_->open = false;
    std::string aside;
    if (!existed || !moveAside(path, aside, message)) {
        if (error)
            *error = message;
        return false;
    }
    movedAsidePath_ = aside;
    fnd::log("The store {} did not open ({}); it was moved to {} and a new store is created", path, message,
             aside);
    if (openAt(path, &message)) {
        // What could not be carried over does not fail the open; addStore() still returns true.
        carryOverFrom(aside);
        return true;
    }
    if (error)
        *error = message;
    return false;
}

void Coordinator::waitForCheckpoint() {
    // The lock is held for the whole wait, so other calls that need it block until the copy is
    // done.
    std::lock_guard lock(mutex_);
    impl_->checkpointer.wait();
}

std::optional<StoreMetadata> Coordinator::metadataForStore(const std::string& path, std::string* error) {
    std::error_code ec;
    // A missing file leaves error untouched, which lets a caller tell it from a file that can't be
    // read.
    if (!std::filesystem::exists(path, ec))
        return std::nullopt;
    sql::Database db;
    std::string message;
    if (!db.open(path, SQLITE_OPEN_READONLY, &message)) {
        if (error)
            *error = message;
        return std::nullopt;
    }
    sql::Statement st(db.handle(), "SELECT Z_KEY, Z_VALUE FROM Z_METADATA", &message);
    if (!st.valid()) {
        if (error)
            *error = message;
        return std::nullopt;
    }
    StoreMetadata out;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        std::string key = st.columnText(0), value = st.columnText(1);
        if (key == "UUID")
            out.uuid = value;
        else if (key == "VersionIdentifiers")
            out.versionIdentifiers = versionList(value);
    }
    // A read that breaks off midway gives nothing rather than partial metadata.
    if (rc != SQLITE_DONE) {
        if (error)
            *error = db.lastError();
        return std::nullopt;
    }
    return out;
}

// After the scheme comes the store in hex, the entity's name and "p" with the decimal key. In
// "1F/Note/p12" the slashes are at 2 and 7, giving store 31, entity Note and key 12. Whether such
// an object exists is not checked.
ObjectID Coordinator::objectIDForURIRepresentation(std::string_view uri) const {
    constexpr std::string_view scheme = "x-sarvik://";
    if (uri.substr(0, scheme.size()) != scheme)
        return {};
    uri.remove_prefix(scheme.size());
    size_t slash = uri.find('/'), last = uri.rfind('/');
    // The bound on last keeps uri[last + 1] inside the text. A bare "p" passes here and fails
    // below, as its key text is empty.
    if (slash == std::string_view::npos || last == slash || last + 2 > uri.size() || uri[last + 1] != 'p')
        return {};
    std::uint64_t store = 0;
    auto storeText = uri.substr(0, slash);
    auto [sp, se] = std::from_chars(storeText.data(), storeText.data() + storeText.size(), store, 16);
    // The number must use up its whole text, so trailing characters are refused, as is a value
    // that overflows.
    if (se != std::errc() || sp != storeText.data() + storeText.size() || store != storeId_)
        return {};
    const Entity* entity = model_->entityNamed(uri.substr(slash + 1, last - slash - 1));
    std::int64_t key = 0;
    auto keyText = uri.substr(last + 2);
    auto [kp, ke] = std::from_chars(keyText.data(), keyText.data() + keyText.size(), key);
    if (!entity || ke != std::errc() || kp != keyText.data() + keyText.size() || key <= 0)
        return {};
    return ObjectID(entity, key, storeId_);
}

std::int64_t Coordinator::newPrimaryKey(const Entity* entity) {
    SARVIK_ASSERT(entity && entity->model() == model_.get(), "keys are handed out for this model's entities");
    // The counter is the root entity's, because entities below a root share its table and so its
    // Z_PK values. It holds the last key given: from 0, the first call returns 1. Relaxed order is
    // enough, since only uniqueness matters.
    return impl_->nextKey[static_cast<std::size_t>(entity->root()->index())].fetch_add(
               1, std::memory_order_relaxed) +
           1;
}

} // namespace store
