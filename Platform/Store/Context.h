// A scratch pad of objects over one coordinator, confined to the thread that uses it.
#pragma once

#include "Platform/Foundation/Forward.h"
#include "Platform/Foundation/ThreadChecker.h"
#include "Platform/Store/Forward.h"
#include "Platform/Store/IdentityMap.h"
#include "Platform/Store/Object.h"
#include "Platform/Store/ObjectArena.h"
#include "Platform/Store/ObjectSet.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace store {

namespace detail {
struct Row;
struct SaveBatch;
struct SaveOrder;
} // namespace detail

// Name of the did-save notification also posted on fnd::NotificationCenter::defaultCenter(): sender the
// context, user info {"inserted", "updated", "deleted"}: arrays of object identifier URIs.
inline constexpr const char* kContextDidSaveNotification = "StoreContextDidSaveNotification";

// What one save wrote: posted on the saving thread after the transaction committed.
struct SaveNotification {
    std::weak_ptr<class Context> context;
    std::shared_ptr<Coordinator> coordinator;
    std::vector<ObjectID> inserted, updated, deleted;
};

// What changed in a context since the last report (unsaved changes, a save or a merge).
struct ObjectChanges {
    std::vector<ObjectPtr> inserted, updated, deleted;
    bool empty() const { return inserted.empty() && updated.empty() && deleted.empty(); }
};

class Context : public std::enable_shared_from_this<Context> {
public:
    enum class Type { Main, Private };

    static std::shared_ptr<Context> create(std::shared_ptr<Coordinator> coordinator,
                                           Type type = Type::Private);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Type type() const { return type_; }
    const std::shared_ptr<Coordinator>& coordinator() const { return coordinator_; }
    const Model& model() const;
    const Entity* entity(std::string_view name) const;

    // A new object of the entity, or null (logged) for an unknown or abstract entity.
    ObjectPtr insertObject(std::string_view entityName);
    template <typename T> std::shared_ptr<T> insert(std::string_view entityName) {
        return std::dynamic_pointer_cast<T>(insertObject(entityName));
    }
    // Runs prepareForDeletion and the delete rules (nullify, cascade) at once.
    void deleteObject(const ObjectPtr& object);

    // The one instance of the object in this context (a fault until its values are read).
    ObjectPtr objectWithID(const ObjectID& id);
    // Loaded, or null when the store no longer has it.
    ObjectPtr existingObjectWithID(const ObjectID& id, std::string* error = nullptr);
    ObjectPtr registeredObject(const ObjectID& id) const;

    // A failed fetch yields an empty result, *error and a log line.
    std::vector<ObjectPtr> fetch(const FetchRequest& request, std::string* error = nullptr);
    // The same objects with their values of the attribute key, as runs of equal values in the objects'
    // order (fetched results section on it; no runs when key is no attribute). With a batch size, what the
    // store can filter and order alone comes back as faults, read when first touched.
    bool fetchWithKeys(const FetchRequest& request, const std::string& key, std::vector<ObjectPtr>& out,
                       std::vector<KeyRun>& keys, std::string* error = nullptr);
    std::size_t count(const FetchRequest& request, std::string* error = nullptr);
    std::vector<fnd::Value> fetchDictionaries(const FetchRequest& request, std::string* error = nullptr);

    bool hasChanges() const;
    std::vector<ObjectPtr> insertedObjects() const;
    std::vector<ObjectPtr> updatedObjects() const;
    std::vector<ObjectPtr> deletedObjects() const;

    // One transaction. Runs willSave until no object is newly changed.
    bool save(std::string* error = nullptr);
    // Forgets every object and change.
    void reset();
    // Reloads an object from the store; its unsaved changes stay when mergeChanges is set.
    void refreshObject(const ObjectPtr& object, bool mergeChanges);

    // Did-save observers, called on the saving thread.
    using SaveObserver = std::function<void(const SaveNotification&)>;
    std::uint64_t addDidSaveObserver(SaveObserver observer);
    void removeDidSaveObserver(std::uint64_t token);
    // Brings another context's save into this one, without hand-written setters or save hooks. Values this
    // context changed and has not saved win over the stored ones.
    void mergeChanges(const SaveNotification& notification);
    // The same from the notification centre's form; identifiers of another store are ignored.
    void mergeChanges(const fnd::Notification& notification);

    // Change reports for fetched results: unsaved changes go out when processPendingChanges runs (saves and
    // merges run it; a main context also runs it once per turn of the main run loop after a change).
    using ChangeObserver = std::function<void(const ObjectChanges&)>;
    std::uint64_t addObjectsDidChangeObserver(ChangeObserver observer);
    void removeObjectsDidChangeObserver(std::uint64_t token);
    void processPendingChanges();

    // Stops a debug build when the context is used on a thread other than the first that used it.
    void checkThread() const { thread_.check("A store context or one of its objects"); }

    // Reads the values of those of the objects that are faults, and the members of the to-many relationship
    // of that name of those that have not read them, with a few statements for all of them: an update that
    // goes through thousands of stored objects would otherwise read them one statement each.
    template <typename T> void fireFaults(const std::vector<std::shared_ptr<T>>& objects) {
        fireFaults(rawObjects(objects));
    }
    template <typename T>
    void loadToMany(const std::vector<std::shared_ptr<T>>& objects, std::string_view relationship) {
        loadToMany(rawObjects(objects), relationship);
    }
    void fireFaults(std::span<Object* const> objects);
    void loadToMany(std::span<Object* const> objects, std::string_view relationship);

    // ---- Used by objects.
    void fireFault(Object& object);
    void objectDidChange(Object& object) {
        // An insertion not yet reported has nothing more to note: every value an import sets.
        if ((object.state_ & (Object::Inserted | Object::Deleted)) == Object::Inserted &&
            pendingInserted_.count(&object)) {
            checkThread();
            return;
        }
        noteChange(object);
    }
    void objectDidChangeQuietly(Object& object);
    void loadToMany(Object& object, int relationship);
    ObjectPtr materialize(const detail::Row& row);
    ObjectPtr materialize(detail::Row&& row);
    // Where the context's objects and their storage come from, unless an arena is open on the thread.
    detail::ArenaCursor& arena() { return arena_; }

private:
    Context(std::shared_ptr<Coordinator> coordinator, Type type);
    template <typename T>
    static std::vector<Object*> rawObjects(const std::vector<std::shared_ptr<T>>& objects) {
        std::vector<Object*> raw;
        raw.reserve(objects.size());
        for (const auto& object : objects)
            raw.push_back(object.get());
        return raw;
    }
    // fireFault with the object's row as read (null: none).
    void fireFault(Object& object, detail::Row* row);
    ObjectPtr registerObject(const Entity* entity, const ObjectID& id);
    // A fault of the entity, not registered yet.
    ObjectPtr makeFault(const Entity* entity, const ObjectID& id);
    // takenValues: the row's values, moved into the object rather than copied.
    ObjectPtr materialize(const detail::Row& row, std::vector<fnd::Value>* takenValues);
    bool fetchObjects(const FetchRequest& request, std::vector<ObjectPtr>& out, std::string* error,
                      int keyAttribute = -1, std::vector<KeyRun>* keys = nullptr);
    void deleteInternal(const ObjectPtr& object, std::unordered_set<const Object*>& visiting);
    void refresh(Object& object, bool keepLocal, const detail::Row* row);
    void forgetObject(Object& object);
    // Lets go of every object (reset, the end of the context).
    void forgetAll();
    void postChanges(ObjectChanges changes);
    // The steps of a save (see save()).
    struct SaveLists;
    struct HookWatch;
    // The inserted, updated and deleted objects, in save order.
    std::vector<detail::SaveOrder> changesInSaveOrder() const;
    // willSave round after round, leaving the changes in save order in `lists`; with them, when no hook
    // changed what the first round saw, the inserted objects' rows and join writes in `batch`.
    void runSaveHooks(SaveLists& lists, detail::SaveBatch& batch);
    void runFirstHooks(const std::vector<detail::SaveOrder>& order, detail::SaveBatch& batch);
    void runFurtherHooks(const std::vector<detail::SaveOrder>& first, SaveLists& lists);
    HookWatch watchHooks() const;
    bool hooksChangedNothing(const HookWatch& before) const;
    // The hooked objects by the set each came from, or by its state after the hooks.
    void listByKind(const std::vector<detail::SaveOrder>& order, SaveLists& lists);
    void listByState(const std::vector<detail::SaveOrder>& order, SaveLists& lists);
    static void addJoinWrites(const Object& object, detail::SaveBatch& batch);
    static void addUpdates(const SaveLists& lists, detail::SaveBatch& batch, SaveNotification& note);
    // Once the rows are written.
    void settleSaved(const SaveLists& lists, SaveNotification& note);
    void announceSave(const SaveNotification& note);
    void scheduleProcessing();
    // objectDidChange for the objects it does not settle inline.
    void noteChange(Object& object);

    std::shared_ptr<Coordinator> coordinator_;
    Type type_;
    fnd::ThreadChecker thread_;
    // Before the objects, which it outlives anyway: a block goes with the last of what it holds.
    detail::ArenaCursor arena_{16, true};
    IdentityMap registered_;
    ObjectSet inserted_{0}, updated_{1}, deleted_{2};
    // Counts what joins those three sets: the save hooks tell from it whether a hook added a change.
    std::uint64_t membersAdded_ = 0;
    // Written only by primitive setters: saved, but no change of their own.
    ObjectSet quiet_{3};
    // Not yet reported to change observers.
    ObjectSet pendingInserted_{4}, pendingUpdated_{5}, pendingDeleted_{6};
    std::vector<ObjectPtr> pendingDeletedKeep_;
    std::vector<std::pair<std::uint64_t, SaveObserver>> saveObservers_;
    std::vector<std::pair<std::uint64_t, ChangeObserver>> changeObservers_;
    std::uint64_t nextToken_ = 1;
    // Inserted objects deleted while a save runs its hooks: the hooks still hold them.
    std::vector<ObjectPtr> savingKeep_;
    bool saving_ = false;
    bool processScheduled_ = false;
    // The entities insertObject found last, by the length of their name.
    std::array<const Entity*, 8> recentEntities_{};
};

} // namespace store
