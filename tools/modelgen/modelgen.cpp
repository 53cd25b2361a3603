// Turns the model file into the generated entity bases (_HVxxx.h/.cpp) and the code that builds the store
// model. Usage: modelgen <model file> <output folder>. Files whose text did not change are left untouched so
// that a model change recompiles only what it affects.
#include "ModelFile.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

using namespace modelgen;

namespace {

struct ScalarType {
    const char* cpp;
    const char* read; // expression on a fnd::Value `v`
};

const std::map<std::string, ScalarType> scalarTypes = {
    {"int16", {"std::int16_t", "std::int16_t(v.asInt())"}},
    {"uint16", {"std::uint16_t", "std::uint16_t(v.asInt())"}},
    {"int32", {"std::int32_t", "std::int32_t(v.asInt())"}},
    {"int64", {"std::int64_t", "v.asInt()"}},
    {"bool", {"bool", "v.asBool()"}},
    {"float", {"float", "float(v.asReal())"}},
    {"double", {"double", "v.asReal()"}},
};

const std::map<std::string, std::string> storeTypes = {{"string", "String"},
                                                       {"int16", "Int16"},
                                                       {"uint16", "Int16"},
                                                       {"int32", "Int32"},
                                                       {"int64", "Int64"},
                                                       {"bool", "Bool"},
                                                       {"float", "Float"},
                                                       {"double", "Double"},
                                                       {"date", "Date"},
                                                       {"data", "Binary"},
                                                       {"transformable", "Transformable"}};

std::string capitalised(const std::string& name) {
    std::string out = name;
    if (!out.empty())
        out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

const char* header = "// Generated from Base/Model/Event.model by tools/modelgen: do not edit.\n";

class Generator {
public:
    Generator(const ModelFile& model, std::filesystem::path out) : model_(model), out_(std::move(out)) {}

    bool run() {
        std::filesystem::create_directories(out_ / "Base/Model");
        for (const auto& entity : model_.entities) {
            write("Base/Model/_" + entity.name + ".h", entityHeader(entity));
            write("Base/Model/_" + entity.name + ".cpp", entitySource(entity));
        }
        write("Base/Model/EventModelGenerated.cpp", modelSource());
        return ok_;
    }

private:
    // Attributes of an entity and its parents, parents first: the store's attribute indexes.
    std::vector<Attribute> allAttributes(const Entity& entity) const {
        std::vector<Attribute> out;
        if (!entity.parent.empty())
            out = allAttributes(*model_.find(entity.parent));
        out.insert(out.end(), entity.attributes.begin(), entity.attributes.end());
        return out;
    }

    // Relationships the same way: the store's relationship indexes.
    int relationshipIndex(const Entity& entity, const std::string& name) const {
        int inherited = 0;
        if (!entity.parent.empty()) {
            const Entity& parent = *model_.find(entity.parent);
            if (int i = relationshipIndex(parent, name); i >= 0)
                return i;
            inherited = relationshipCount(parent);
        }
        for (std::size_t i = 0; i < entity.relationships.size(); ++i)
            if (entity.relationships[i].name == name)
                return inherited + int(i);
        return -1;
    }

    int relationshipCount(const Entity& entity) const {
        int n = int(entity.relationships.size());
        if (!entity.parent.empty())
            n += relationshipCount(*model_.find(entity.parent));
        return n;
    }

    int attributeIndex(const Entity& entity, const std::string& name) const {
        auto all = allAttributes(entity);
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].name == name)
                return int(i);
        return -1;
    }

    std::string entityHeader(const Entity& e) const {
        std::ostringstream h;
        h << header << "#pragma once\n\n";
        if (e.parent.empty())
            h << "#include \"Platform/Store/Object.h\"\n";
        else
            h << "#include \"Base/Model/" << e.parent << ".h\"\n";
        h << "\n#include <cstdint>\n#include <memory>\n#include <optional>\n#include <string>\n#include "
             "<string_view>\n#include <vector>\n\n";
        h << "namespace store {\nclass Context;\n}\n";
        std::set<std::string> declared = {e.name};
        for (const auto& r : e.relationships)
            declared.insert(r.target);
        for (const auto& name : declared)
            h << "class " << name << ";\n";
        h << "\n// The store identifier of an " << e.name << ".\n";
        h << "class " << e.name << "ID : public store::ObjectID {\npublic:\n    " << e.name
          << "ID() = default;\n    explicit " << e.name
          << "ID(const store::ObjectID& id) : store::ObjectID(id) {}\n};\n\n";
        std::string base = e.parent.empty() ? "store::Object" : e.parent;
        h << "// Machine class of " << e.name << ": typed accessors over the store.\n";
        h << "class _" << e.name << " : public " << base << " {\npublic:\n";
        h << "    static constexpr std::string_view entityName() { return \"" << e.name << "\"; }\n";
        h << "    static std::shared_ptr<" << e.name
          << "> insertInManagedObjectContext(store::Context& context);\n";
        h << "    static const store::Entity* entityInManagedObjectContext(const store::Context& context);\n";
        h << "    static std::vector<std::string> keyPathsForValuesAffectingValueForKey(std::string_view "
             "key);\n";
        h << "    " << e.name << "ID objectID() const { return " << e.name
          << "ID(store::Object::objectID()); }\n";
        for (const auto& a : e.attributes) {
            std::string cap = capitalised(a.name);
            h << "\n";
            if (a.type == "string") {
                h << "    std::string " << a.name << "() const;\n";
                h << "    std::string primitive" << cap << "() const;\n";
            } else if (a.type == "date") {
                h << "    std::optional<fnd::Date> " << a.name << "() const;\n";
                h << "    std::optional<fnd::Date> primitive" << cap << "() const;\n";
            } else {
                h << "    fnd::Value " << a.name << "() const;\n";
                h << "    fnd::Value primitive" << cap << "() const;\n";
            }
            h << "    void set" << cap << "(const fnd::Value& value);\n";
            h << "    void setPrimitive" << cap << "(const fnd::Value& value);\n";
            if (auto s = scalarTypes.find(a.type); s != scalarTypes.end()) {
                const char* t = s->second.cpp;
                h << "    " << t << " " << a.name << "Value() const;\n";
                h << "    void set" << cap << "Value(" << t << " value);\n";
                h << "    " << t << " primitive" << cap << "Value() const;\n";
                h << "    void setPrimitive" << cap << "Value(" << t << " value);\n";
            }
        }
        for (const auto& r : e.relationships) {
            std::string cap = capitalised(r.name);
            std::string ptr = "std::shared_ptr<" + r.target + ">";
            h << "\n";
            if (!r.toMany) {
                h << "    " << ptr << " " << r.name << "() const;\n";
                h << "    void set" << cap << "(const " << ptr << "& value);\n";
            } else {
                h << "    std::vector<" << ptr << "> " << r.name << "() const;\n";
                h << "    // The live set: adding to it or removing from it changes the relationship.\n";
                h << "    store::RelationshipSet " << r.name << "Set();\n";
                h << "    void add" << cap << "Object(const " << ptr << "& value);\n";
                h << "    void remove" << cap << "Object(const " << ptr << "& value);\n";
                h << "    void add" << cap << "(const std::vector<" << ptr << ">& values);\n";
                h << "    void remove" << cap << "(const std::vector<" << ptr << ">& values);\n";
            }
        }
        h << "};\n";
        return h.str();
    }

    std::string entitySource(const Entity& e) const {
        std::ostringstream c;
        std::string cls = "_" + e.name;
        c << header << "#include \"Base/Model/" << e.name << ".h\"\n";
        std::set<std::string> targets;
        for (const auto& r : e.relationships)
            if (r.target != e.name)
                targets.insert(r.target);
        for (const auto& t : targets)
            c << "#include \"Base/Model/" << t << ".h\"\n";
        c << "#include \"Platform/Foundation/Value.h\"\n#include \"Platform/Store/Any.h\"\n"
             "#include \"Platform/Store/Context.h\"\n#include \"Platform/Store/Model.h\"\n"
             "#include \"Platform/Store/ObjectCasts.h\"\n\n";
        c << "std::shared_ptr<" << e.name << "> " << cls
          << "::insertInManagedObjectContext(store::Context& context) {\n    return context.insert<" << e.name
          << ">(entityName());\n}\n\n";
        c << "const store::Entity* " << cls
          << "::entityInManagedObjectContext(const store::Context& context) {\n    return "
             "context.entity(entityName());\n}\n\n";
        c << "std::vector<std::string> " << cls
          << "::keyPathsForValuesAffectingValueForKey(std::string_view key) {\n";
        c << "    (void)key;\n";
        for (const auto& a : e.attributes)
            if (scalarTypes.count(a.type))
                c << "    if (key == \"" << a.name << "Value\")\n        return {\"" << a.name << "\"};\n";
        if (e.parent.empty())
            c << "    return {};\n}\n";
        else
            c << "    return _" << e.parent << "::keyPathsForValuesAffectingValueForKey(key);\n}\n";
        for (const auto& a : e.attributes) {
            std::string cap = capitalised(a.name);
            int index = attributeIndex(e, a.name);
            std::string key = "\"" + a.name + "\"";
            c << "\n";
            if (a.type == "string") {
                c << "std::string " << cls << "::" << a.name
                  << "() const {\n    return std::string(attributeAt(" << index << ").asText());\n}\n";
                c << "std::string " << cls << "::primitive" << cap
                  << "() const {\n    return std::string(primitiveValue(" << key << ").asText());\n}\n";
            } else if (a.type == "date") {
                c << "std::optional<fnd::Date> " << cls << "::" << a.name
                  << "() const {\n    const auto& v = attributeAt(" << index
                  << ");\n    return v.isDate() ? std::optional(v.asDate()) : std::nullopt;\n}\n";
                c << "std::optional<fnd::Date> " << cls << "::primitive" << cap
                  << "() const {\n    auto v = primitiveValue(" << key
                  << ");\n    return v.isDate() ? std::optional(v.asDate()) : std::nullopt;\n}\n";
            } else {
                c << "fnd::Value " << cls << "::" << a.name << "() const {\n    return attributeAt(" << index
                  << ");\n}\n";
                c << "fnd::Value " << cls << "::primitive" << cap << "() const {\n    return primitiveValue("
                  << key << ");\n}\n";
            }
            c << "void " << cls << "::set" << cap << "(const fnd::Value& value) {\n    setAttributeAt("
              << index << ", value);\n}\n";
            c << "void " << cls << "::setPrimitive" << cap
              << "(const fnd::Value& value) {\n    setPrimitiveAt(" << index << ", value);\n}\n";
            if (auto s = scalarTypes.find(a.type); s != scalarTypes.end()) {
                const char* t = s->second.cpp;
                c << t << " " << cls << "::" << a.name << "Value() const {\n    const auto& v = attributeAt("
                  << index << ");\n    return " << s->second.read << ";\n}\n";
                c << "void " << cls << "::set" << cap << "Value(" << t << " value) {\n    setAttributeAt("
                  << index << ", fnd::Value(value));\n}\n";
                c << t << " " << cls << "::primitive" << cap
                  << "Value() const {\n    auto v = primitiveValue(" << key << ");\n    return "
                  << s->second.read << ";\n}\n";
                c << "void " << cls << "::setPrimitive" << cap << "Value(" << t
                  << " value) {\n    setPrimitiveAt(" << index << ", fnd::Value(value));\n}\n";
            }
        }
        for (const auto& r : e.relationships) {
            std::string cap = capitalised(r.name);
            std::string ptr = "std::shared_ptr<" + r.target + ">";
            // The relationship's index, then its name (checked against the index).
            std::string at = std::to_string(relationshipIndex(e, r.name)) + ", \"" + r.name + "\"";
            c << "\n";
            if (!r.toMany) {
                c << ptr << " " << cls << "::" << r.name << "() const {\n    return std::static_pointer_cast<"
                  << r.target << ">(toOneAt(" << at << "));\n}\n";
                c << "void " << cls << "::set" << cap << "(const " << ptr << "& value) {\n    setToOneAt("
                  << at << ", value.get());\n}\n";
            } else {
                c << "std::vector<" << ptr << "> " << cls << "::" << r.name
                  << "() const {\n    return store::objectsAs<" << r.target << ">(membersAt(" << at
                  << "));\n}\n";
                c << "store::RelationshipSet " << cls << "::" << r.name << "Set() {\n    return mutableSet(\""
                  << r.name << "\");\n}\n";
                c << "void " << cls << "::add" << cap << "Object(const " << ptr
                  << "& value) {\n    addToManyAt(" << at << ", value.get());\n}\n";
                c << "void " << cls << "::remove" << cap << "Object(const " << ptr
                  << "& value) {\n    removeToManyAt(" << at << ", value.get());\n}\n";
                c << "void " << cls << "::add" << cap << "(const std::vector<" << ptr
                  << ">& values) {\n    addToManyAt(" << at << ", values);\n}\n";
                c << "void " << cls << "::remove" << cap << "(const std::vector<" << ptr
                  << ">& values) {\n    removeToManyAt(" << at << ", values);\n}\n";
            }
        }
        return c.str();
    }

    std::string modelSource() const {
        std::ostringstream c;
        c << header << "#include \"Base/Model/EventModel.h\"\n\n";
        for (const auto& e : model_.entities)
            c << "#include \"Base/Model/" << e.name << ".h\"\n";
        c << "#include \"Platform/Foundation/Log.h\"\n#include \"Platform/Store/Model.h\"\n#include "
             "\"Platform/Store/ObjectArena.h\"\n\n#include <type_traits>\n\n";
        // A class that declares no setValue of its own names Object's: &T::setValue is Object's member then.
        c << "namespace {\n\ntemplate <typename T>\nconstexpr bool keepsObjectSetValue =\n    "
             "std::is_same_v<decltype(&T::setValue), decltype(&store::Object::setValue)>;\n\n"
             "} // namespace\n\n";
        c << "std::shared_ptr<store::Model> buildEventModel() {\n    using store::AttributeType;\n    using "
             "store::DeleteRule;\n    auto model = std::make_shared<store::Model>();\n";
        for (const auto& e : model_.entities) {
            c << "    model->entity(\"" << e.name << "\")";
            if (!e.parent.empty())
                c << "\n        .parent(\"" << e.parent << "\")";
            for (const auto& a : e.attributes) {
                if (a.type == "uint16")
                    c << "\n        .attribute(store::Attribute{.name = \"" << a.name
                      << "\", .type = AttributeType::Int16, .optional = true, .transient = false, "
                         ".defaultValue = {}, "
                         ".transformerName = {}, .unsignedAccessor = true})";
                else
                    c << "\n        .attribute(\"" << a.name << "\", AttributeType::" << storeTypes.at(a.type)
                      << ")";
                if (scalarTypes.count(a.type))
                    c << "\n        .affectedBy(\"" << a.name << "Value\", \"" << a.name << "\")";
            }
            for (const auto& r : e.relationships)
                c << "\n        ." << (r.toMany ? "toMany" : "toOne") << "(\"" << r.name << "\", \""
                  << r.target << "\", \"" << r.inverse << "\"" << (r.cascade ? ", DeleteRule::Cascade" : "")
                  << ")";
            for (const auto& index : e.indexes) {
                c << "\n        .index({";
                for (std::size_t i = 0; i < index.size(); ++i)
                    c << (i ? ", " : "") << "\"" << index[i] << "\"";
                c << "})";
            }
            if (!e.textIndexes.empty()) {
                c << "\n        .textIndex({";
                for (std::size_t i = 0; i < e.textIndexes.size(); ++i)
                    c << (i ? ", " : "") << "\"" << e.textIndexes[i] << "\"";
                c << "})";
            }
            for (const auto& narrowed : e.narrowedTextIndexes)
                c << "\n        .textIndex(\"" << narrowed.key << "\", \"" << narrowed.relationship
                  << "\", \"" << narrowed.flag << "\")";
            c << "\n        .factory([] { return store::makeObject<" << e.name
              << ">(); }, keepsObjectSetValue<" << e.name << ">);\n";
        }
        c << "    std::string error;\n    if (!model->finish(&error)) {\n        fnd::log(\"Event model: "
             "{}\", "
             "error);\n        return nullptr;\n    }\n";
        // The generated accessors read attributes by index: the store must number them as the generator did.
        c << "    struct Expected {\n        const char* entity;\n        const char* attribute;\n        "
             "int index;\n    "
             "};\n    static const Expected expected[] = {\n";
        for (const auto& e : model_.entities)
            for (const auto& a : e.attributes)
                c << "        {\"" << e.name << "\", \"" << a.name << "\", " << attributeIndex(e, a.name)
                  << "},\n";
        c << "        {nullptr, nullptr, 0}};\n";
        c << "    for (const auto* x = expected; x->entity; ++x) {\n        if "
             "(model->entityNamed(x->entity)->attributeIndex(x->attribute) != x->index) {\n            "
             "fnd::log(\"Event model: {}.{} is not at index {}\", x->entity, x->attribute, x->index);\n      "
             "      "
             "return nullptr;\n        }\n    }\n";
        c << "    return model;\n}\n";
        return c.str();
    }

    void write(const std::string& relative, const std::string& text) {
        auto path = out_ / relative;
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream old;
            old << in.rdbuf();
            if (old.str() == text)
                return;
        }
        std::ofstream outFile(path, std::ios::binary | std::ios::trunc);
        outFile << text;
        if (!outFile) {
            std::cerr << "modelgen: cannot write " << path << "\n";
            ok_ = false;
        }
    }

    const ModelFile& model_;
    std::filesystem::path out_;
    bool ok_ = true;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: modelgen <model file> <output folder>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "modelgen: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    ModelFile model;
    std::string error;
    if (!readModelFile(text.str(), model, error)) {
        std::cerr << argv[1] << ":" << error << "\n";
        return 1;
    }
    return Generator(model, argv[2]).run() ? 0 : 1;
}
