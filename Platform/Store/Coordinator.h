// One store file (SQLite, WAL journal) on one model, shared by the contexts of every thread.
#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/KeyRun.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/ObjectID.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace store {

// What the replacement of a damaged store keeps of it: the rows of these entities (with the entities below
// them) that still read, copied row by row, and checked at every open (a check of their tables only, so that
// it costs little). Their links to rows of other entities are kept as the `keyAttribute` value of those rows,
// to be tied again by relinkCarriedObjects() once objects with those values are in the store.
struct CarryOver {
    std::vector<std::string> entities;
    std::string keyAttribute = "id";
};

// What came over from a damaged store, by entity name.
struct CarryOverReport {
    std::map<std::string, std::int64_t> copied;
    // Entities some of whose rows could not be read (all of them when the file did not open at all).
    std::set<std::string> incomplete;
};

// A link of a carried row to a row of another entity, waiting for an object with that key.
struct PendingLink {
    std::int64_t rowid = 0;
    ObjectID source;
    std::string relationship;
    std::string targetEntity;
    fnd::Value key;
};

struct StoreMetadata {
    std::vector<std::string> versionIdentifiers; // of the model that last wrote the store, oldest first
    std::string uuid;
};

namespace detail {

// An object's row as the store holds it.
struct Row {
    const Entity* entity = nullptr;
    std::int64_t primaryKey = 0;
    std::vector<fnd::Value> values; // by attribute index
    std::vector<ObjectID> toOne;    // by relationship index (null for to-many)
};
using RowPtr = std::shared_ptr<const Row>;

// Writes read the objects' own storage in place: the objects outlive the store's save. Only the object is
// held, since a save of a large import holds one write for each of its objects.
struct RowWrite {
    const Object* object = nullptr;
    const ObjectID& id() const;
    std::span<const fnd::Value> values() const; // by attribute index
    std::span<const ObjectID> toOne() const;    // by relationship index
};

struct RowUpdate : RowWrite {
    std::vector<bool> attributeMask; // only what changed is written
    std::vector<bool> relationshipMask;
};

// The members one object added to and removed from one relationship. Its identity is the object's own, as
// its sets are: a large save holds a write for each object that relates others.
struct JoinWrite {
    const Relationship* relationship = nullptr; // as seen from source
    const ObjectID* source = nullptr;
    const ObjectIDSet* added = nullptr;
    const ObjectIDSet* removed = nullptr;
};

struct SaveBatch {
    std::vector<RowWrite> inserts;
    std::vector<RowUpdate> updates;
    std::vector<ObjectID> deletes;
    std::vector<JoinWrite> joins;
};

struct FetchPlan {
    const Entity* entity = nullptr;
    bool subentities = true;
    const Predicate* predicate = nullptr;
    const std::vector<SortDescriptor>* sorts = nullptr;
    std::size_t limit = 0, offset = 0; // applied only when filter and order are exact
    enum class Mode { Rows, Count, Dictionaries } mode = Mode::Rows;
    std::vector<int> attributes; // dictionaries
    bool distinct = false;
    // Rows the caller already holds come back with their identity only.
    std::function<bool(const ObjectID&)> known;
    // Every row comes back with its identity only (and keyAttribute's value in FetchOutput::keys), provided
    // the SQL applies the whole filter and order; otherwise rows are read whole as usual.
    bool identitiesOnly = false;
    int keyAttribute = -1;
    FetchShare* share = nullptr; // kept subqueries' keys, read and added to
};

struct FetchOutput {
    std::vector<Row> rows;
    bool filterExact = false; // the SQL applied the whole predicate
    bool orderExact = false;  // the SQL applied every sort descriptor
    bool windowApplied = false;
    bool identitiesOnly = false; // ids instead of rows
    std::vector<ObjectID> ids;
    std::vector<KeyRun> keys; // with identitiesOnly and a key attribute: its values over the ids in order
    std::int64_t count = 0;
    std::vector<fnd::Value> dictionaries;
};

} // namespace detail

// The files SQLite keeps beside a store's file, by the suffix of their names: they go wherever the file goes.
inline constexpr std::array<const char*, 3> kStoreCompanionSuffixes = {"-wal", "-shm", "-journal"};

class Coordinator : public std::enable_shared_from_this<Coordinator> {
public:
    // The model must be finished. A coordinator without a store serves scratch contexts.
    static std::shared_ptr<Coordinator> create(std::shared_ptr<const Model> model);
    ~Coordinator();

    // Opens or creates the store at path and brings its tables up to the model. A file that will not open, is
    // empty (it lost what it held), fails the check of its carried tables, or was found damaged while in use
    // (see isDamaged()) is moved aside (renamed with a time stamp, see movedAsidePath()) and a new store
    // created in its place, with what still reads of the carried entities (see setCarryOver()).
    bool addStore(const std::string& path, std::string* error = nullptr);
    // Set before addStore().
    void setCarryOver(CarryOver carryOver) { carryOver_ = std::move(carryOver); }
    // What the last move aside kept; empty when nothing was moved.
    const CarryOverReport& carryOverReport() const { return carryOverReport_; }
    // Links of carried rows still waiting for their targets, and forgetting those that were tied.
    std::vector<PendingLink> pendingLinks();
    void forgetPendingLinks(const std::vector<std::int64_t>& rowids);
    // Whether a statement found the file damaged (SQLite's "malformed" or "not a database") since it opened.
    // The file is marked so that the next addStore() moves it aside.
    bool isDamaged() const;
    // Called once, with SQLite's message, when a statement first finds the file damaged: on the thread of
    // that statement and with the coordinator's lock held, so it only passes the news on (posts it). Set
    // before use.
    void setDamageObserver(std::function<void(const std::string& problem)> observer);
    // Reads the whole file, every page of every table and index (SQLite's quick check), on a connection of
    // its own: damage where no statement goes yet (a page of an index, the file's last page after a torn
    // write) is marked and told as a statement's would be (see isDamaged(), setDamageObserver()). Costs a
    // read of the file: run it off the main thread. True when the file reads whole (or lives in memory).
    bool checkWholeFile(std::string* problem = nullptr);
    // Gives back the disk space that a failed write left behind: the WAL is emptied (what it held that was
    // committed goes into the file first) and side files of a save are removed. False when the WAL could not
    // be emptied (a reader still needs it).
    bool releaseSpace(std::string* error = nullptr);
    // Whether a failure's text is the store's (or the file system's) "disk full".
    static bool isStorageFullError(std::string_view error);
    // A store that lives in memory only.
    bool addInMemoryStore(std::string* error = nullptr);
    bool hasStore() const;
    const std::string& path() const { return path_; }
    // Where the last unreadable file went; empty when nothing was moved.
    const std::string& movedAsidePath() const { return movedAsidePath_; }
    StoreMetadata metadata() const;
    // The metadata the file held when addStore() opened it, before the open recorded this model's versions:
    // what wrote it last (empty for a file the open created).
    const StoreMetadata& metadataAtOpen() const { return metadataAtOpen_; }
    // A file store copies its WAL back into the database on a thread of its own after large saves; this
    // returns once no such copy is due or running (tests and benchmarks measure with it).
    void waitForCheckpoint();

    // Reads a store's metadata without opening it for use; nothing when there is no readable store at path.
    static std::optional<StoreMetadata> metadataForStore(const std::string& path,
                                                         std::string* error = nullptr);

    const Model& model() const { return *model_; }
    const std::shared_ptr<const Model>& sharedModel() const { return model_; }
    std::uint64_t storeId() const { return storeId_; }
    // The identifier an ObjectID::uriRepresentation() names in this store; null for another store or text.
    ObjectID objectIDForURIRepresentation(std::string_view uri) const;

    // ---- Used by contexts.
    std::int64_t newPrimaryKey(const Entity* entity);
    bool fetch(const detail::FetchPlan& plan, detail::FetchOutput& out, std::string* error);
    detail::RowPtr row(const ObjectID& id, std::string* error);
    bool relatedIDs(const ObjectID& source, const Relationship& relationship, std::vector<ObjectID>& out,
                    std::string* error);
    // The same for many objects at once, a few statements for all of them rather than one each (with the
    // file's lock taken and given back for every statement, one each costs more than the reading). rows:
    // out[i] is ids[i]'s row, with a null entity where the store has none. relatedIDs: the members of each
    // source, as (index in sources, member) in the order relatedIDs() gives them, source after source.
    bool rows(std::span<const ObjectID> ids, std::vector<detail::Row>& out, std::string* error);
    bool relatedIDs(std::span<const ObjectID> sources, const Relationship& relationship,
                    std::vector<std::pair<std::size_t, ObjectID>>& out, std::string* error);
    bool save(const detail::SaveBatch& batch, std::string* error);

    struct Impl;

private:
    explicit Coordinator(std::shared_ptr<const Model> model);
    bool openAt(const std::string& path, std::string* error);
    bool checkCarriedTables(std::string* error);
    void carryOverFrom(const std::string& asidePath);

    std::shared_ptr<const Model> model_;
    std::unique_ptr<Impl> impl_;
    mutable std::mutex mutex_;
    std::string path_;
    StoreMetadata metadataAtOpen_;
    std::string movedAsidePath_;
    CarryOver carryOver_;
    CarryOverReport carryOverReport_;
    std::uint64_t storeId_ = 0;
};

} // namespace store
