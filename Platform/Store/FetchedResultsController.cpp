/*
 * Runs a fetch, or takes a remembered result from a process-wide cache, and divides the ordered
 * objects into sections that are stretches of one shared vector. A successful performFetch
 * registers an observer on the context; from then on contextDidChange recomputes the results for
 * each relevant change, compares them with the old layout and tells the delegate the difference.
 * Until performFetch has succeeded the results are empty and nothing is followed. The cache holds
 * object ids and section sizes under a name, and its entry is accepted only when a signature of
 * the store and request matches.
 */
#include "Platform/Store/FetchedResultsController.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/TextFolding.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/Model.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace store {

namespace {

// One remembered result. The signature says which store and request it belongs to, so an entry
// found under the right name can still be refused.
struct CacheEntry {
    std::string signature;
    std::vector<ObjectID> ids;
    // The sections over the ids in order: each one's name and how many objects it holds.
    std::vector<std::pair<std::string, std::size_t>> sections;
};

// Guards the map returned by caches(); every access takes this lock first, since controllers in
// the whole process share that map.
std::mutex& cacheMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, CacheEntry>& caches() {
    static std::map<std::string, CacheEntry> c;
    return c;
}

// Turns a key value into the text used as a section name. Null gives the empty name, a date its
// number of seconds, and a related object its id's URI, so equal keys give equal names.
std::string textOf(const Any& v) {
    if (v.isNull())
        return {};
    if (v.isValue()) {
        const auto& value = v.value();
        if (value.isText())
            return std::string(value.asText());
        if (value.isDate())
            return fnd::Value(value.asDate().seconds).toJSON();
        return value.toJSON();
    }
    if (v.isObject())
        return v.object()->objectID().uriRepresentation();
    return {};
}

} // namespace

FetchedResultsController::FetchedResultsController(FetchRequest request, ContextPtr context,
                                                   std::string sectionNameKeyPath, std::string cacheName)
    : request_(std::move(request)), context_(std::move(context)),
      sectionNameKeyPath_(std::move(sectionNameKeyPath)), cacheName_(std::move(cacheName)) {}

// The observer's callback holds a bare this pointer, so it must be removed before the controller
// goes away.
FetchedResultsController::~FetchedResultsController() {
    if (observer_ && context_)
        context_->removeObjectsDidChangeObserver(observer_);
}

// Joins everything that decides the result into one string. Two controllers sharing a cache name
// but with limits of 10 and 20 get different signatures, so neither takes the other's entry;
// whichever stores last replaces it.
std::string FetchedResultsController::signature() const {
    // The store's identity first: a cache of one store (another event's, say) is never taken for another.
    std::string s = (context_ && context_->coordinator() ? context_->coordinator()->metadata().uuid : "") + "|" +
        request_.entityName + "|" + (request_.predicate ? request_.predicate->description() : "") + "|";
    for (const auto& d : request_.sortDescriptors)
        s += d.description() + ",";
    s += "|" + sectionNameKeyPath_ + "|" + std::to_string(request_.fetchLimit) + "|" +
         std::to_string(request_.fetchOffset) + "|" + std::to_string(request_.includesSubentities);
    return s;
}

// Builds the entry from the current objects_ and sections_, so both must already be up to date.
// The entry is complete before the lock is taken, which keeps the locked part down to one move.
void FetchedResultsController::storeCache() const {
    if (cacheName_.empty())
        return;
    CacheEntry entry;
    entry.signature = signature();
    entry.ids.reserve(objects_->size());
    for (const auto& o : *objects_)
        entry.ids.push_back(o->objectID());
    if (!sectionNameKeyPath_.empty()) {
        entry.sections.reserve(sections_.size());
        for (const auto& section : sections_)
            entry.sections.emplace_back(section.name, section.objects.size());
    }
    std::lock_guard lock(cacheMutex());
    caches()[cacheName_] = std::move(entry);
}

// An absent name clears the whole map, while a name with no entry changes nothing. Controllers
// keep the results they already hold; the effect shows at their next performFetch.
void FetchedResultsController::deleteCacheWithName(const std::optional<std::string>& name) {
    std::lock_guard lock(cacheMutex());
    if (name)
        caches().erase(*name);
    else
        caches().clear();
}

bool FetchedResultsController::performFetch(std::string* error) {
    if (!context_) {
        if (error)
            *error = "no context";
        return false;
    }
    bool fromCache = false;
    std::vector<std::pair<std::string, std::size_t>> cachedSections;
    // Cached ids are passed over while the context has unsaved changes, because the remembered
    // result may not reflect them.
    if (!cacheName_.empty() && !context_->hasChanges()) {
        std::vector<ObjectID> ids;
        {
            // The ids are copied out so that looking up the objects happens after the lock is
            // released.
            std::lock_guard lock(cacheMutex());
            auto it = caches().find(cacheName_);
            if (it != caches().end() && it->second.signature == signature()) {
                ids = it->second.ids;
                cachedSections = it->second.sections;
                fromCache = true;
            }
        }
        if (fromCache) {
            auto objects = std::make_shared<std::vector<ObjectPtr>>();
            objects->reserve(ids.size());
            for (const auto& id : ids)
                if (auto o = context_->objectWithID(id))
                    objects->push_back(std::move(o));
            // Objects gone since: the sections are made again from the objects' values.
            if (objects->size() != ids.size())
                cachedSections.clear();
            objects_ = std::move(objects);
        }
    }
    // A hit with intact sections needs no key values read from the objects and no new cache entry.
    // Otherwise control falls through: after a hit objects_ is already set and only the sections
    // are built below.
    if (fromCache && !sectionNameKeyPath_.empty() && !cachedSections.empty()) {
        sections_ = sectionsFromCache(cachedSections);
        if (!observer_)
            observer_ =
                context_->addObjectsDidChangeObserver([this](const ObjectChanges& c) { contextDidChange(c); });
        return true;
    }
    std::vector<KeyRun> keys;
    if (!fromCache) {
        std::string message;
        std::vector<ObjectPtr> objects;
        // Without a key path, success is judged by the message staying empty, hence the comma
        // expression. With one, fetchWithKeys also fills the key runs that spare reading the key
        // from each object.
        bool ok = sectionNameKeyPath_.empty()
                      ? (objects = context_->fetch(request_, &message), message.empty())
                      : context_->fetchWithKeys(request_, sectionNameKeyPath_, objects, keys, &message);
        // A failed fetch leaves the earlier objects, sections and observer as they were.
        if (!ok) {
            if (error)
                *error = message;
            return false;
        }
        objects_ = std::make_shared<const std::vector<ObjectPtr>>(std::move(objects));
    }
    // The runs are used only if they cover the objects exactly: counts 3 and 2 fit five objects.
    // With any other total, or no runs after a cache hit, the names are read from the objects.
    std::size_t keyed = 0;
    for (const auto& run : keys)
        keyed += run.count;
    sections_ = buildSections(objects_, !keys.empty() && keyed == objects_->size() ? &keys : nullptr);
    // A hit without a key path is not written back; a hit whose sections had to be rebuilt is.
    if (!fromCache || !sectionNameKeyPath_.empty())
        storeCache();
    // Zero means not yet registered, so calling performFetch again does not add a second observer.
    if (!observer_)
        observer_ =
            context_->addObjectsDidChangeObserver([this](const ObjectChanges& c) { contextDidChange(c); });
    return true;
}

// Lays the remembered sizes end to end over objects_: sizes 3 and 2 give the stretches 0 to 3 and
// 3 to 5. The end is clamped so that no section reaches past the vector.
std::vector<SectionInfo>
FetchedResultsController::sectionsFromCache(const std::vector<std::pair<std::string, std::size_t>>& cached) const {
    std::vector<SectionInfo> out;
    out.reserve(cached.size());
    std::size_t at = 0;
    for (const auto& [name, count] : cached) {
        SectionInfo s;
        s.indexTitle = sectionIndexTitleForSectionName(name);
        s.name = name;
        std::size_t end = std::min(objects_->size(), at + count);
        s.objects = SectionObjects(objects_, at, end - at);
        at = end;
        out.push_back(std::move(s));
    }
    return out;
}

std::string FetchedResultsController::sectionName(const ObjectPtr& object) const {
    return textOf(object->valueForKeyPath(sectionNameKeyPath_));
}

// Without a key path there is exactly one unnamed section, even for no objects. With one, no
// objects give no sections. Equal names merge only when adjacent, which is why the objects must be
// sorted by the key path first.
std::vector<SectionInfo>
FetchedResultsController::buildSections(const std::shared_ptr<const std::vector<ObjectPtr>>& objects,
                                        const std::vector<KeyRun>* keys) const {
    std::vector<SectionInfo> out;
    const std::size_t total = objects->size();
    if (sectionNameKeyPath_.empty()) {
        SectionInfo all;
        all.objects = SectionObjects(objects, 0, total);
        out.push_back(std::move(all));
        return out;
    }
    std::vector<std::pair<std::string, std::size_t>> runs; // each run's section name and where it ends
    if (keys) {
        std::size_t at = 0;
        for (const auto& run : *keys) {
            // A run of equal keys is one section: its name is made once.
            at += run.count;
            runs.emplace_back(textOf(Any(run.key)), at);
        }
    } else {
        // Each object counts as a run of its own, ending just after it; the loop below joins them.
        for (std::size_t i = 0; i < total; ++i)
            runs.emplace_back(sectionName((*objects)[i]), i + 1);
    }
    // Sections are stretches of the objects; neighbouring runs of one name make one section.
    std::size_t first = 0; // where the last section starts
    // Runs A ending at 2, A at 3 and B at 5 give A the stretch 0 to 2, then widen it to 0 to 3; B
    // then starts at 0 + 3 and holds 2 objects.
    for (auto& [name, end] : runs) {
        if (!out.empty() && out.back().name == name) {
            out.back().objects = SectionObjects(objects, first, end - first);
            continue;
        }
        // Must come before the push, while out.back() is still the preceding section.
        first = out.empty() ? 0 : first + out.back().objects.size();
        SectionInfo s;
        s.indexTitle = sectionIndexTitleForSectionName(name);
        s.name = std::move(name);
        s.objects = SectionObjects(objects, first, end - first);
        out.push_back(std::move(s));
    }
    return out;
}

// The lead byte tells how long the first UTF-8 character is, so it is not cut apart: a lead of
// 0xC3 takes two bytes. The length is capped for a name that ends too early.
std::string FetchedResultsController::sectionIndexTitleForSectionName(const std::string& name) const {
    if (name.empty())
        return {};
    size_t n = 1;
    auto lead = static_cast<unsigned char>(name[0]);
    if (lead >= 0xF0)
        n = 4;
    else if (lead >= 0xE0)
        n = 3;
    else if (lead >= 0xC0)
        n = 2;
    return fnd::upperCase(name.substr(0, std::min(n, name.size())));
}

// Gives null for a path outside the current results; the indexes are unsigned, so upper bounds
// suffice.
ObjectPtr FetchedResultsController::objectAtIndexPath(const IndexPath& path) const {
    if (path.section >= sections_.size() || path.row >= sections_[path.section].objects.size())
        return nullptr;
    return sections_[path.section].objects[path.row];
}

// Scans all sections and compares pointers, so the cost grows with the number of objects.
std::optional<IndexPath> FetchedResultsController::indexPathForObject(const ObjectPtr& object) const {
    for (size_t s = 0; s < sections_.size(); ++s) {
        const auto& objects = sections_[s].objects;
        for (size_t r = 0; r < objects.size(); ++r)
            if (objects[r] == object)
                return IndexPath{s, r};
    }
    return std::nullopt;
}

// Sections titled A, A, B give A, B; empty titles are left out.
std::vector<std::string> FetchedResultsController::sectionIndexTitles() const {
    std::vector<std::string> out;
    if (sectionNameKeyPath_.empty())
        return out;
    for (const auto& s : sections_)
        if (!s.indexTitle.empty() && std::find(out.begin(), out.end(), s.indexTitle) == out.end())
            out.push_back(s.indexTitle);
    return out;
}

// When no section has the title, the index is clamped to the last section: 7 with three sections
// gives 2. Without sections the result is 0, which then names no section.
std::size_t FetchedResultsController::sectionForSectionIndexTitle(const std::string& title,
                                                                  std::size_t index) const {
    for (size_t s = 0; s < sections_.size(); ++s)
        if (sections_[s].indexTitle == title)
            return s;
    return std::min(index, sections_.empty() ? 0 : sections_.size() - 1);
}

// Works out the next results from the current ones and the change lists, without fetching again.
// The old layout stays in place until the differences are collected, since they are found by
// comparing the two.
void FetchedResultsController::contextDidChange(const ObjectChanges& changes) {
    const Entity* entity = context_->entity(request_.entityName);
    if (!entity)
        return;
    auto relevant = [&](const ObjectPtr& o) {
        return request_.includesSubentities ? o->entity().isKindOf(entity) : &o->entity() == entity;
    };
    std::unordered_set<const Object*> deleted, updated;
    std::vector<ObjectPtr> candidates;
    for (const auto& o : changes.deleted)
        if (relevant(o))
            deleted.insert(o.get());
    // Inserted and updated objects are both candidates, but only the updated ones can later be
    // reported as Move or Update.
    for (const auto& list : {&changes.inserted, &changes.updated})
        for (const auto& o : *list)
            if (relevant(o)) {
                candidates.push_back(o);
                if (list == &changes.updated)
                    updated.insert(o.get());
            }
    if (deleted.empty() && candidates.empty())
        return;

    // The raw pointers stay valid as keys because the old sections keep their objects alive.
    std::unordered_map<const Object*, IndexPath> oldPaths;
    for (size_t s = 0; s < sections_.size(); ++s)
        for (size_t r = 0; r < sections_[s].objects.size(); ++r)
            oldPaths[sections_[s].objects[r].get()] = IndexPath{s, r};

    std::unordered_set<const Object*> inNew;
    std::vector<ObjectPtr> next;
    next.reserve(objects_->size() + candidates.size());
    std::unordered_set<const Object*> candidateSet;
    for (const auto& c : candidates)
        candidateSet.insert(c.get());
    // Untouched objects are kept without testing them again. Candidates are taken out here and
    // must pass the predicate below, so an updated object that no longer matches drops out.
    for (const auto& o : *objects_)
        if (!deleted.count(o.get()) && !candidateSet.count(o.get()) && !o->isDeleted()) {
            next.push_back(o);
            inNew.insert(o.get());
        }
    for (const auto& c : candidates) {
        // The second test keeps an object listed as both inserted and updated from being added
        // twice.
        if (c->isDeleted() || inNew.count(c.get()))
            continue;
        if (request_.predicate && !request_.predicate->evaluate(Any(c)))
            continue;
        next.push_back(c);
        inNew.insert(c.get());
    }
    // Sorting must precede the cut, so that the limit drops the objects that come last. A limit of
    // zero means none.
    sortObjects(next, request_.sortDescriptors);
    if (request_.fetchLimit && next.size() > request_.fetchLimit)
        next.resize(request_.fetchLimit);
    // Collected again because the cut may have removed objects. With a limit of 3, a new object
    // sorted ahead of the third pushes that one out, and it is then reported as a Delete.
    inNew.clear();
    for (const auto& o : next)
        inNew.insert(o.get());
    auto nextObjects = std::make_shared<const std::vector<ObjectPtr>>(std::move(next));
    auto nextSections = buildSections(nextObjects);

    // Report only what changed for the table: sections, then rows.
    bool anything = false;
    std::vector<std::pair<size_t, ResultsChange>> sectionChanges;
    std::map<std::string, size_t> oldNames, newNames;
    for (size_t s = 0; s < sections_.size(); ++s)
        oldNames[sections_[s].name] = s;
    for (size_t s = 0; s < nextSections.size(); ++s)
        newNames[nextSections[s].name] = s;
    auto delegate = delegate_.lock();
    std::vector<std::tuple<ObjectPtr, std::optional<IndexPath>, ResultsChange, std::optional<IndexPath>>>
        objectChanges;
    // These paths refer to the old layout, so this must run before sections_ is moved from. The
    // map has no order, so neither do the Deletes.
    for (const auto& [o, path] : oldPaths)
        if (!inNew.count(o))
            objectChanges.emplace_back(sections_[path.section].objects[path.row], path, ResultsChange::Delete,
                                       std::nullopt);
    for (size_t s = 0; s < nextSections.size(); ++s) {
        for (size_t r = 0; r < nextSections[s].objects.size(); ++r) {
            const auto& o = nextSections[s].objects[r];
            IndexPath now{s, r};
            auto old = oldPaths.find(o.get());
            if (old == oldPaths.end()) {
                objectChanges.emplace_back(o, std::nullopt, ResultsChange::Insert, now);
            } else if (updated.count(o.get())) {
                // Sections are compared by name, not index. If a new section appears ahead, an
                // updated object going from section 0, row 0 to section 1, row 0 is still an
                // Update. Objects that merely shifted and were not updated get no report.
                bool sameSection = sections_[old->second.section].name == nextSections[s].name;
                if (!sameSection || !(old->second.row == r))
                    objectChanges.emplace_back(o, old->second, ResultsChange::Move, now);
                else
                    objectChanges.emplace_back(o, old->second, ResultsChange::Update, now);
            }
        }
    }
    // The old sections are kept for the Delete reports below, which pass their contents along.
    std::vector<SectionInfo> oldSections = std::move(sections_);
    anything = !objectChanges.empty() || oldNames.size() != newNames.size();
    objects_ = std::move(nextObjects);
    sections_ = std::move(nextSections);
    // The cache follows the new results even when there is no delegate to tell.
    storeCache();
    if (!anything || !delegate)
        return;
    // The new results are already in place, so a delegate reading the controller from any of these
    // calls sees the final state. Deleted sections carry their old index and inserted ones their
    // new index, each group in name order.
    delegate->controllerWillChangeContent(*this);
    for (const auto& [name, index] : oldNames)
        if (!newNames.count(name))
            delegate->controllerDidChangeSection(*this, oldSections[index], index, ResultsChange::Delete);
    for (const auto& [name, index] : newNames)
        if (!oldNames.count(name))
            delegate->controllerDidChangeSection(*this, sections_[index], index, ResultsChange::Insert);
    for (const auto& [o, oldPath, type, newPath] : objectChanges)
        delegate->controllerDidChangeObject(*this, o, oldPath, type, newPath);
    delegate->controllerDidChangeContent(*this);
}

} // namespace store
