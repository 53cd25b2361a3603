// Cell classes by name: what the table screens' `cellClass` and `cellToLoad` name. Base/UI registers its
// own cells; a module registers its cell classes from its screen registration function. Names come from
// the program, never from outside text.
#pragma once

#include "Platform/UI/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>

using HVCellFactory = std::function<std::shared_ptr<ui::TableViewCell>(ui::TableViewCellStyle style,
                                                                        const std::string& reuseIdentifier)>;

class HVCellClassRegistry {
public:
    // A later registration of a name replaces the earlier one.
    static void add(const std::string& name, HVCellFactory factory);
    static bool contains(const std::string& name);
    // A new cell of that class; an unknown name, or a factory that yields none, gives an HVTableViewCell and
    // a log line, so that a table never goes without a cell.
    static std::shared_ptr<ui::TableViewCell> make(const std::string& name, ui::TableViewCellStyle style,
                                                   const std::string& reuseIdentifier);
};

// Registers a cell class whose constructor takes (style, reuse identifier).
template <typename Cell> void registerCellClass(const std::string& name) {
    HVCellClassRegistry::add(name, [](ui::TableViewCellStyle style, const std::string& identifier) {
        return std::make_shared<Cell>(style, identifier);
    });
}
