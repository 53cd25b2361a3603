/*
 * Collects changes to a list's sections and rows, then works out where each old section and row
 * ends up. The change methods just store what they are given; resolve does the checking and the
 * arithmetic against the row counts before and after. It settles sections first, because the rows
 * of an old section are placed in the new section it maps to. In both stages the places named by
 * inserts and moves are taken, and the survivors fill the free ones in their old order. The first
 * contradiction ends the work with a message and no mapping.
 */
#include "Platform/UI/TableUpdate.h"

#include <fmt/format.h>

#include <map>

namespace ui {

// Deletes, inserts and reloads go into sets, so naming the same section or row twice counts once.
// Ranges are not checked here, since the counts are known only to resolve.
void TableUpdate::deleteSections(const std::vector<int>& sections) {
    deletedSections_.insert(sections.begin(), sections.end());
}
void TableUpdate::insertSections(const std::vector<int>& sections) {
    insertedSections_.insert(sections.begin(), sections.end());
}
void TableUpdate::reloadSections(const std::vector<int>& sections) {
    reloadedSections_.insert(sections.begin(), sections.end());
}
// Moves are kept as a list, so a repeated or conflicting move is still there for resolve to
// reject.
void TableUpdate::moveSection(int from, int to) {
    movedSections_.emplace_back(from, to);
}
void TableUpdate::deleteRows(const std::vector<IndexPath>& paths) {
    deletedRows_.insert(paths.begin(), paths.end());
}
void TableUpdate::insertRows(const std::vector<IndexPath>& paths) {
    insertedRows_.insert(paths.begin(), paths.end());
}
void TableUpdate::reloadRows(const std::vector<IndexPath>& paths) {
    reloadedRows_.insert(paths.begin(), paths.end());
}
void TableUpdate::moveRow(IndexPath from, IndexPath to) {
    movedRows_.emplace_back(from, to);
}

bool TableUpdate::isEmpty() const {
    return deletedSections_.empty() && insertedSections_.empty() && reloadedSections_.empty() &&
           movedSections_.empty() && deletedRows_.empty() && insertedRows_.empty() && reloadedRows_.empty() &&
           movedRows_.empty();
}

// A path outside the old counts gives the same answer as a deleted or reloaded row. The section is
// checked first because it indexes `rows`.
std::optional<IndexPath> TableUpdate::Mapping::newPath(IndexPath old) const {
    if (old.section < 0 || old.section >= static_cast<int>(rows.size()) || old.row < 0 ||
        old.row >= static_cast<int>(rows[old.section].size()))
        return std::nullopt;
    return rows[old.section][old.row];
}

namespace {

// Places survivors, in order, into the slots of `count` that `taken` leaves free. Returns the new index of
// each survivor, or an empty vector when the numbers do not add up.
std::optional<std::vector<int>> fill(int survivors, int count, const std::set<int>& taken) {
    // A mismatch gives nullopt, while zero survivors with matching numbers is a success with an
    // empty vector. The callers pass places within [0, count), so once the sum agrees the loop
    // finds a slot for each survivor: 3 survivors, a count of 5 and taken {1, 3} give 0, 2, 4.
    if (survivors + static_cast<int>(taken.size()) != count)
        return std::nullopt;
    std::vector<int> places;
    places.reserve(survivors);
    for (int i = 0; i < count && static_cast<int>(places.size()) < survivors; ++i)
        if (!taken.contains(i))
            places.push_back(i);
    return places;
}

} // namespace

// An empty batch with equal counts maps each section and row to itself; with different counts it
// fails.
TableUpdate::Result TableUpdate::resolve(const std::vector<int>& oldRows,
                                         const std::vector<int>& newRows) const {
    const int oldSections = static_cast<int>(oldRows.size());
    const int newSections = static_cast<int>(newRows.size());
    Result result;
    Mapping mapping;

    // Sections: old ones that stay (neither deleted nor moved away) fill the new slots not inserted or
    // moved into.
    for (int s : deletedSections_)
        if (s < 0 || s >= oldSections)
            return {
                std::nullopt,
                fmt::format("attempt to delete section {}, but there are only {} sections before the update",
                            s, oldSections)};
    for (int s : insertedSections_)
        if (s < 0 || s >= newSections)
            return {
                std::nullopt,
                fmt::format("attempt to insert section {}, but there are only {} sections after the update",
                            s, newSections)};
    // Inserted sections are taken from the start, so a move into one of them fails just as two
    // moves into the same place do.
    std::set<int> movedFrom, takenSections = insertedSections_;
    std::map<int, int> sectionMoves;
    for (auto [from, to] : movedSections_) {
        // The two insert calls record and check at once: false means the target is already taken
        // or the section has already moved.
        if (from < 0 || from >= oldSections || to < 0 || to >= newSections ||
            deletedSections_.contains(from) || !takenSections.insert(to).second ||
            !movedFrom.insert(from).second)
            return {std::nullopt, fmt::format("invalid move of section {} to {}", from, to)};
        sectionMoves[from] = to;
    }
    int survivingSections = 0;
    for (int s = 0; s < oldSections; ++s)
        if (!deletedSections_.contains(s) && !movedFrom.contains(s))
            ++survivingSections;
    // With 3 sections before and after, deleting 0 and inserting 2 leaves 2 survivors and taken
    // {2}. The places are 0 and 1, so old 1 becomes 0 and old 2 becomes 1.
    auto sectionPlaces = fill(survivingSections, newSections, takenSections);
    if (!sectionPlaces)
        return {std::nullopt,
                fmt::format("invalid number of sections: {} after the update, but {} before with {} inserted "
                            "and {} deleted",
                            newSections, oldSections, insertedSections_.size(), deletedSections_.size())};
    mapping.sections.assign(oldSections, std::nullopt);
    // `next` advances only for sections placed by fill; deleted ones stay nullopt and moved ones
    // use their own target.
    for (int s = 0, next = 0; s < oldSections; ++s) {
        if (deletedSections_.contains(s))
            continue;
        if (auto move = sectionMoves.find(s); move != sectionMoves.end())
            mapping.sections[s] = move->second;
        else
            mapping.sections[s] = (*sectionPlaces)[next++];
    }
    // -1 marks a new section that no old one maps to; all its rows count as new at the end.
    std::vector<int> newToOld(newSections, -1);
    for (int s = 0; s < oldSections; ++s)
        if (mapping.sections[s])
            newToOld[*mapping.sections[s]] = s;

    // Rows: per old section, the rows that stay fill the new section's free slots.
    std::map<int, std::set<int>> takenRows; // new section -> rows inserted or moved in
    std::map<int, std::set<int>> leaving;   // old section -> rows deleted, reloaded or moved out
    auto inOld = [&](IndexPath p) {
        return p.section >= 0 && p.section < oldSections && p.row >= 0 && p.row < oldRows[p.section];
    };
    auto inNew = [&](IndexPath p) {
        return p.section >= 0 && p.section < newSections && p.row >= 0 && p.row < newRows[p.section];
    };
    for (IndexPath p : deletedRows_) {
        if (!inOld(p))
            return {std::nullopt,
                    fmt::format(
                        "attempt to delete row {} from section {}, which does not exist before the update",
                        p.row, p.section)};
        leaving[p.section].insert(p.row);
    }
    for (IndexPath p : reloadedRows_) {
        if (!inOld(p))
            return {
                std::nullopt,
                fmt::format("attempt to reload row {} in section {}, which does not exist before the update",
                            p.row, p.section)};
        // A reloaded row comes back in its own section, so that section has to survive.
        if (!mapping.sections[p.section])
            return {std::nullopt,
                    fmt::format("attempt to reload row {} in deleted section {}", p.row, p.section)};
        leaving[p.section].insert(p.row);
    }
    for (IndexPath p : insertedRows_) {
        if (!inNew(p))
            return {std::nullopt,
                    fmt::format("attempt to insert row {} into section {}, but there are only {} rows in "
                                "section {} after the update",
                                p.row, p.section,
                                p.section < newSections && p.section >= 0 ? newRows[p.section] : 0,
                                p.section)};
        takenRows[p.section].insert(p.row);
    }
    std::map<IndexPath, IndexPath> rowMoves;
    for (auto [from, to] : movedRows_) {
        // A row may leave once and a place may be taken once. A false insert catches a row that is
        // also deleted, reloaded or moved twice, and a target that is also inserted or used by
        // another move.
        if (!inOld(from) || !inNew(to) || !leaving[from.section].insert(from.row).second ||
            !takenRows[to.section].insert(to.row).second)
            return {std::nullopt, fmt::format("invalid move of row ({}, {}) to ({}, {})", from.section,
                                              from.row, to.section, to.row)};
        rowMoves[from] = to;
    }
    // The reloaded rows reappear where the rows around them land.
    mapping.rows.resize(oldSections);
    for (int s = 0; s < oldSections; ++s) {
        mapping.rows[s].assign(oldRows[s], std::nullopt);
        if (!mapping.sections[s]) {
            // Rows moved out of a deleted section still get a new place; its other rows stay
            // nullopt.
            for (auto [from, to] : rowMoves)
                if (from.section == s)
                    mapping.rows[s][from.row] = to;
            continue;
        }
        int ns = *mapping.sections[s];
        const auto& gone = leaving[s];
        // Reloaded rows hold their slot: they count as survivors for placement.
        int survivors = 0;
        for (int r = 0; r < oldRows[s]; ++r)
            if (!gone.contains(r) || reloadedRows_.contains({s, r}))
                ++survivors;
        // Rows of a reloaded section use up places like survivors but are reported as appearing,
        // so their old paths lead nowhere and the table fetches new cells for them.
        bool fresh = insertedSections_.contains(ns) || reloadedSections_.contains(s);
        // With 5 rows before and after, row 1 deleted and row 3 inserted, there are 4 survivors
        // and taken {3}. The places are 0, 1, 2, 4, and old rows 0, 2, 3, 4 go there in turn.
        auto places = fill(survivors, newRows[ns], takenRows[ns]);
        if (!places)
            return {
                std::nullopt,
                fmt::format("invalid number of rows in section {}: {} after the update, but {} before with "
                            "rows inserted or moved in and deleted or moved out that do not add up",
                            ns, newRows[ns], oldRows[s])};
        for (int r = 0, next = 0; r < oldRows[s]; ++r) {
            if (auto move = rowMoves.find({s, r}); move != rowMoves.end()) {
                mapping.rows[s][r] = move->second;
            } else if (reloadedRows_.contains({s, r}) || (fresh && !gone.contains(r))) {
                mapping.appearing.push_back({ns, (*places)[next++]});
            } else if (!gone.contains(r)) {
                mapping.rows[s][r] = IndexPath{ns, (*places)[next++]};
            }
        }
    }
    // Sections with nothing old in them: every row appears; inserted rows appear everywhere.
    for (int ns = 0; ns < newSections; ++ns)
        if (newToOld[ns] < 0)
            for (int r = 0; r < newRows[ns]; ++r)
                mapping.appearing.push_back({ns, r});
    // Sections without an old counterpart have just listed all their rows, so adding their
    // inserted rows here would repeat them.
    for (IndexPath p : insertedRows_)
        if (newToOld[p.section] >= 0)
            mapping.appearing.push_back(p);
    std::sort(mapping.appearing.begin(), mapping.appearing.end());
    result.mapping = std::move(mapping);
    return result;
}

} // namespace ui
