/*
 * Parses the line-based model text into entities and then checks that their names refer to each
 * other properly. Each line loses its comment, is split into words and is handled by its keyword
 * or shape; an entity line opens an entity, and the property lines after it go to that latest one.
 * Parents, targets and inverses are looked up only after the last line, so an entity may name one
 * declared further down. The first error ends the reading.
 */
#include "ModelFile.h"
#include <algorithm>
#include <set>
#include <sstream>

namespace modelgen {

namespace {

const std::set<std::string> attributeTypes = {"string", "int16",  "uint16", "int32", "int64",        "bool",
                                              "float",  "double", "date",   "data",  "transformable"};

// Splits at white space only, so the colon before a parent must stand alone: "entity A : B" gives
// four words, while "entity A: B" gives three and is refused.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

} // namespace

// The pointer leads into the entities vector, so adding an entity may leave it dangling. Null
// means no entity has that name.
const Entity* ModelFile::find(const std::string& name) const {
    for (const auto& entity : entities)
        if (entity.name == name)
            return &entity;
    return nullptr;
}

// Entities are appended to the model as lines are read, so pass an empty one; after a failure it
// still holds what was read before the error.
bool readModelFile(const std::string& text, ModelFile& model, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Captures the line counter by reference, so the message carries the line being read at the
    // time of the call.
    auto fail = [&](const std::string& message) {
        error = std::to_string(number) + ": " + message;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        auto w = words(line);
        if (w.empty())
            continue;
        if (w[0] == "entity") {
            if (w.size() != 2 && !(w.size() == 4 && w[2] == ":"))
                return fail("expected 'entity <Name> [: <Parent>]'");
            if (model.find(w[1]))
                return fail("entity " + w[1] + " declared twice");
            model.entities.push_back({w[1], w.size() == 4 ? w[3] : std::string(), {}, {}, {}, {}, {}});
            continue;
        }
        if (model.entities.empty())
            return fail("property outside an entity");
        auto& entity = model.entities.back();
        if (w[0] == "index-on") {
            if (w.size() < 2)
                return fail("expected 'index-on <key> [<key> ...]'");
            entity.indexes.emplace_back(w.begin() + 1, w.end());
        } else if (w[0] == "text-index-on" && std::find(w.begin(), w.end(), "where") != w.end()) {
            // The fourth word is looked at only when there are exactly four; otherwise dot stays
            // npos and the test below stops before it touches w[3]. For "owner.active" dot is 5,
            // giving the relationship "owner" and the flag "active".
            const auto dot = w.size() == 4 && w[2] == "where" ? w[3].find('.') : std::string::npos;
            if (dot == std::string::npos || dot == 0 || dot + 1 == w[3].size())
                return fail("expected 'text-index-on <text attribute> where <to-one>.<boolean>'");
            entity.narrowedTextIndexes.push_back({w[1], w[3].substr(0, dot), w[3].substr(dot + 1)});
        } else if (w[0] == "text-index-on") {
            if (w.size() < 2)
                return fail("expected 'text-index-on <text attribute> [<text attribute> ...]'");
            // Several text-index-on lines of an entity run together into one list, whereas each
            // index-on line makes an index of its own.
            entity.textIndexes.insert(entity.textIndexes.end(), w.begin() + 1, w.end());
        } else if (w.size() >= 3 && (w[1] == "to-one" || w[1] == "to-many")) {
            Relationship r{w[0], w[1] == "to-many", w[2], {}, false};
            // Options start at the fourth word. "inverse" also takes the word after it, and as the
            // last word it ends up in the error branch; "nullify" is accepted and changes nothing,
            // as cascade is already false.
            for (std::size_t i = 3; i < w.size(); ++i) {
                if (w[i] == "inverse" && i + 1 < w.size())
                    r.inverse = w[++i];
                else if (w[i] == "cascade")
                    r.cascade = true;
                else if (w[i] != "nullify")
                    return fail("unknown relationship option " + w[i]);
            }
            entity.relationships.push_back(r);
        } else if (w.size() == 2 && attributeTypes.count(w[1])) {
            entity.attributes.push_back({w[0], w[1]});
        } else {
            return fail("expected '<name> <type>' or '<name> to-one|to-many <Target> ...'");
        }
    }
    number = 0;
    for (const auto& entity : model.entities) {
        if (!entity.parent.empty() && !model.find(entity.parent))
            return fail(entity.name + ": unknown parent " + entity.parent);
        for (const auto& r : entity.relationships) {
            const Entity* target = model.find(r.target);
            if (!target)
                return fail(entity.name + "." + r.name + ": unknown target " + r.target);
            if (r.inverse.empty())
                continue;
            // The inverse may be declared on the target or on one of its parents.
            bool found = false;
            // An ancestor's own parent may not have been checked yet; if it is unknown, find gives
            // null and the walk ends there.
            for (const Entity* e = target; e && !found;
                 e = e->parent.empty() ? nullptr : model.find(e->parent))
                for (const auto& other : e->relationships)
                    found = found || other.name == r.inverse;
            if (!found)
                return fail(entity.name + "." + r.name + ": inverse " + r.inverse + " not found on " +
                            r.target);
        }
    }
    return true;
}

} // namespace modelgen
