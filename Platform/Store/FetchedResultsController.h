// The results of a fetch kept in sections and in step with the context, reporting each change.
#pragma once

#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {

class FetchedResultsController;

struct IndexPath {
    std::size_t section = 0;
    std::size_t row = 0;
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
};

// The objects of one section: a stretch of the fetched objects, kept alive with them (a copy of a section
// stays valid after the results change).
class SectionObjects {
public:
    SectionObjects() = default;
    SectionObjects(std::shared_ptr<const std::vector<ObjectPtr>> all, std::size_t first, std::size_t count)
        : all_(std::move(all)), first_(first), count_(count) {}

    const ObjectPtr* begin() const { return all_ ? all_->data() + first_ : nullptr; }
    const ObjectPtr* end() const { return begin() + count_; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const ObjectPtr& operator[](std::size_t i) const { return begin()[i]; }
    const ObjectPtr& front() const { return *begin(); }
    const ObjectPtr& back() const { return begin()[count_ - 1]; }

private:
    std::shared_ptr<const std::vector<ObjectPtr>> all_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

struct SectionInfo {
    std::string name;
    std::string indexTitle;
    SectionObjects objects;
    std::size_t numberOfObjects() const { return objects.size(); }
};

enum class ResultsChange { Insert, Delete, Move, Update };

class FetchedResultsDelegate {
public:
    virtual ~FetchedResultsDelegate() = default;
    virtual void controllerWillChangeContent(FetchedResultsController&) {}
    virtual void controllerDidChangeSection(FetchedResultsController&, const SectionInfo&,
                                            std::size_t /*index*/, ResultsChange) {}
    // Delete and Update carry the old path, Insert the new one, Move both.
    virtual void controllerDidChangeObject(FetchedResultsController&, const ObjectPtr&,
                                           std::optional<IndexPath> /*oldPath*/, ResultsChange,
                                           std::optional<IndexPath> /*newPath*/) {}
    virtual void controllerDidChangeContent(FetchedResultsController&) {}
};

class FetchedResultsController {
public:
    // The request's sort descriptors must order by the section key path first when there is one.
    FetchedResultsController(FetchRequest request, ContextPtr context, std::string sectionNameKeyPath = {},
                             std::string cacheName = {});
    virtual ~FetchedResultsController();
    FetchedResultsController(const FetchedResultsController&) = delete;
    FetchedResultsController& operator=(const FetchedResultsController&) = delete;

    // Fetches (or takes the named cache when it matches) and starts following the context.
    bool performFetch(std::string* error = nullptr);

    const FetchRequest& fetchRequest() const { return request_; }
    const ContextPtr& context() const { return context_; }
    const std::string& sectionNameKeyPath() const { return sectionNameKeyPath_; }
    const std::string& cacheName() const { return cacheName_; }
    void setDelegate(std::weak_ptr<FetchedResultsDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::vector<ObjectPtr>& fetchedObjects() const { return *objects_; }
    const std::vector<SectionInfo>& sections() const { return sections_; }
    ObjectPtr objectAtIndexPath(const IndexPath& path) const;
    std::optional<IndexPath> indexPathForObject(const ObjectPtr& object) const;

    // Distinct index titles in section order.
    std::vector<std::string> sectionIndexTitles() const;
    // The section for a tapped index title (its first section with that title), or the given position.
    std::size_t sectionForSectionIndexTitle(const std::string& title, std::size_t index) const;
    // Default: the section name's first character, upper-cased.
    virtual std::string sectionIndexTitleForSectionName(const std::string& name) const;

    // Forgets a named cache, or every cache when no name is given.
    static void deleteCacheWithName(const std::optional<std::string>& name);

private:
    void contextDidChange(const ObjectChanges& changes);
    // keys: the section keys over the objects when the fetch brought them along.
    std::vector<SectionInfo> buildSections(const std::shared_ptr<const std::vector<ObjectPtr>>& objects,
                                           const std::vector<KeyRun>* keys = nullptr) const;
    // The sections a cache remembers (name and size of each) over the objects in order.
    std::vector<SectionInfo> sectionsFromCache(const std::vector<std::pair<std::string, std::size_t>>& cached) const;
    std::string sectionName(const ObjectPtr& object) const;
    std::string signature() const;
    void storeCache() const;

    FetchRequest request_;
    ContextPtr context_;
    std::string sectionNameKeyPath_;
    std::string cacheName_;
    std::weak_ptr<FetchedResultsDelegate> delegate_;
    // Shared with the sections, which hold stretches of it.
    std::shared_ptr<const std::vector<ObjectPtr>> objects_ = std::make_shared<const std::vector<ObjectPtr>>();
    std::vector<SectionInfo> sections_;
    std::uint64_t observer_ = 0;
};

} // namespace store
