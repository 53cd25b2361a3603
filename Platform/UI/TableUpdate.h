// A batch of row and section changes to a list, checked against the counts before and after, and turned
// into where each old row went, so that visible rows keep their cells and animate.
#pragma once

#include "Platform/UI/IndexPath.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class TableUpdate {
public:
    // Deleted and reloaded paths and sections count before the update, inserted ones after it; a move goes
    // from an old path to a new one.
    void deleteSections(const std::vector<int>& sections);
    void insertSections(const std::vector<int>& sections);
    void reloadSections(const std::vector<int>& sections);
    void moveSection(int from, int to);
    void deleteRows(const std::vector<IndexPath>& paths);
    void insertRows(const std::vector<IndexPath>& paths);
    void reloadRows(const std::vector<IndexPath>& paths);
    void moveRow(IndexPath from, IndexPath to);
    bool isEmpty() const;

    // The outcome: for every old section and row, its new place (nullopt: deleted or reloaded).
    struct Mapping {
        std::vector<std::optional<int>> sections;
        std::vector<std::vector<std::optional<IndexPath>>> rows;
        // New rows that appear (inserted, moved-in sections' fresh rows, reloaded rows), in new paths.
        std::vector<IndexPath> appearing;

        std::optional<IndexPath> newPath(IndexPath old) const;
    };

    // Applies the batch to the counts before (`oldRows[section]`) and checks it against the counts after.
    // Fails with a message when the two disagree, as when a data source forgot to change its count.
    struct Result {
        std::optional<Mapping> mapping;
        std::string error;
    };
    Result resolve(const std::vector<int>& oldRows, const std::vector<int>& newRows) const;

private:
    std::set<int> deletedSections_, insertedSections_, reloadedSections_;
    std::vector<std::pair<int, int>> movedSections_;
    std::set<IndexPath> deletedRows_, insertedRows_, reloadedRows_;
    std::vector<std::pair<IndexPath, IndexPath>> movedRows_;
};

} // namespace ui
