// The model file: entities with their parent, attributes and relationships, read from its text form.
#pragma once

#include <string>
#include <vector>

namespace modelgen {

struct Attribute {
    std::string name;
    std::string type; // string int16 uint16 int32 int64 bool float double date data transformable
};

struct Relationship {
    std::string name;
    bool toMany = false;
    std::string target;
    std::string inverse;
    bool cascade = false;
};

struct Entity {
    std::string name;
    std::string parent;
    std::vector<Attribute> attributes;
    std::vector<Relationship> relationships;
    // Ordered indexes of the entity's table, each over attributes or to-one relationships.
    std::vector<std::vector<std::string>> indexes;
    // Text attributes indexed for searches of a part of them.
    std::vector<std::string> textIndexes;
    // Text attributes indexed for the rows whose to-one relationship leads to a row with a boolean set only.
    struct NarrowedTextIndex {
        std::string key;
        std::string relationship;
        std::string flag;
    };
    std::vector<NarrowedTextIndex> narrowedTextIndexes;
};

struct ModelFile {
    std::vector<Entity> entities;
    const Entity* find(const std::string& name) const;
};

// Reads a model file; false with "<line>: <message>" in `error` when it does not hold together.
bool readModelFile(const std::string& text, ModelFile& model, std::string& error);

} // namespace modelgen
