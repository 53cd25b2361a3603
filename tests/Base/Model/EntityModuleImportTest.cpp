/*
 * Drives the import of an entity module from JSON, in the keys and layouts of versions 3 and 4,
 * and checks the objects it builds: sections, field descriptions, actions, entities with fields
 * and files, categories, filters, sorting modes and comments. Tests look objects up by identifier,
 * and several import again, because what an update replaces, keeps, deletes or refuses matters as
 * much as the first fill. Links are resolved against descriptions, modes and categories that the
 * same text brings or an earlier import left. Values derived on saving need a save before they are
 * read.
 */
#include "Base/Model/HVComment.h"
#include "Base/Model/HVFieldFile.h"
#include "Base/Model/HVFieldNote.h"
#include "Base/Model/ReplacedStructure.h"
#include "EntityModuleSupport.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Store/FetchRequest.h"

#include <map>
#include <set>

namespace {

// The same structure in both versions' keys.
std::string structureJSON(unsigned version) {
    // Version 3 calls the keys "_id" and "tt", version 4 "id" and "name". The entry d9 has the old
    // keys in both, which shows what version 4 makes of them.
    bool v4 = version >= 4;
    std::string id = v4 ? "id" : "_id", name = v4 ? "name" : "tt";
    // The section with prio 1 is listed before the one with prio 0, and d1 and d2 carry 7 and 5,
    // so list order and prio disagree and a check can tell which of them was used.
    return R"({"sections": [
        {")" +
           name + R"(": "Second", "prio": 1, "col": 2, "f": [{")" + id + R"(": "d3", ")" + name +
           R"(": "Country", "tp": "text", "sc": 1}]},
        {")" +
           name + R"(": "First", "prio": 0, "col": 1, "f": [
            {")" +
           id + R"(": "d1", ")" + name + R"(": "Phone", "tp": "phone", "prio": 7},
            {")" +
           id + R"(": "d2", ")" + name + R"(": "Site", "tp": "url", "prio": 5, "tg": "t", "tgmod": "lns"},
            {"_id": "d9", "tt": "Old keys", "tp": "text"}]}],
      "actions": [
        {"name": "Fav", "type": "fav", "where": 1, "prio": 0, "params": {"rname": "Mine", "ricon": "star"},
         "f": ["d1", "nope", "d2"]},
        {"name": "Note", "type": "note", "where": 2, "prio": 1, "params": "stabilo"}]})";
}

} // namespace

TEST_F(EntityModuleTest, StructureSectionsDescriptionsAndActionsInBothVersions) {
    // One body of checks serves both layouts; where the results differ, the expectations branch on
    // the version.
    for (unsigned version : {3u, 4u}) {
        SCOPED_TRACE(version);
        // Version 4 has the module's keys at the top level; version 3 wraps them in "data", next
        // to "type".
        std::string text =
            version >= 4 ? R"({"_id": "m", "name": "Guide", "structure": )" + structureJSON(version) + "}"
                         : R"({"type": "lns", "data": {"id": "m", "name": "Guide", "structure": )" +
                               structureJSON(version) + "}}";
        ASSERT_TRUE(import(text, version)) << error->localizedDescription();
        // The JSON key "name" fills title(), while name() holds "lns", also in version 4, whose
        // text has no module "type".
        EXPECT_EQ(module->title(), "Guide");
        EXPECT_EQ(module->name(), "lns");

        auto sections = byPrio(module->sections());
        ASSERT_EQ(sections.size(), 2u);
        EXPECT_EQ(sections[0]->name(), "First");
        EXPECT_EQ(sections[0]->columnsValue(), 1);
        EXPECT_EQ(sections[1]->name(), "Second");
        // Descriptions are numbered by their place in "f", whatever the server's prio said.
        auto descriptions = byPrio(sections[0]->entityFieldDescriptions());
        // Three even in version 4, where d9 has no readable identifier or name: such an entry is
        // still made, with both empty.
        ASSERT_EQ(descriptions.size(), 3u);
        EXPECT_EQ(descriptions[0]->id(), "d1");
        // d2 came with prio 5 and gets 1, its place counted from 0.
        EXPECT_EQ(descriptions[1]->prioValue(), 1);
        EXPECT_EQ(descriptions[1]->targetModule(), "lns");
        EXPECT_EQ(descriptions[1]->target(), "t");
        EXPECT_TRUE(description("d3")->searchableValue());
        // "_id" and "tt" are version-3 names only.
        EXPECT_EQ(descriptions[2]->id(), version >= 4 ? "" : "d9");
        EXPECT_EQ(descriptions[2]->name(), version >= 4 ? "" : "Old keys");

        auto actions = byPrio(module->actions());
        ASSERT_EQ(actions.size(), 2u);
        EXPECT_EQ(actions[0]->entityFields().size(), 2u); // the unknown identifier is skipped
        EXPECT_EQ(actions[0]->whereValue(), 1);
        // In version 4 a dictionary under "params" leaves the text empty; version 3 keeps it as
        // compact JSON text. A plain string such as "stabilo" is taken in both.
        if (version >= 4) {
            EXPECT_EQ(actions[0]->params(), "");
        } else {
            EXPECT_EQ(json(actions[0]->params()), json(R"({"rname": "Mine", "ricon": "star"})"));
            EXPECT_EQ(actions[0]->params().find(' '), std::string::npos);
        }
        EXPECT_EQ(actions[1]->params(), "stabilo");
    }
}

TEST_F(EntityModuleTest, SectionsWithoutOrWithEmptyDescriptionLists) {
    ASSERT_TRUE(import(R"({"_id": "m", "structure": )" + structureJSON(4) + "}", 4));
    auto first = byPrio(module->sections())[0];
    ASSERT_EQ(first->entityFieldDescriptions().size(), 3u);
    // The section is parsed directly here. Without an "f" key the descriptions stay, with an empty
    // list they go, so an absent key and an empty list must not be treated alike.
    ASSERT_TRUE(first->parseJSON(json(R"({"name": "Renamed"})"), &parser, 4, &error));
    EXPECT_EQ(first->entityFieldDescriptions().size(), 3u);
    ASSERT_TRUE(first->parseJSON(json(R"({"f": []})"), &parser, 4, &error));
    EXPECT_TRUE(first->entityFieldDescriptions().empty());
    // An element of "f" that is no dictionary fails the section, as does a section that is no
    // dictionary itself. The lists of entities and categories differ: they pass over such
    // elements.
    EXPECT_FALSE(first->parseJSON(json(R"({"f": [1]})"), &parser, 4, &error));
    EXPECT_FALSE(first->parseJSON(json(R"([])"), &parser, 4, &error));
}

TEST_F(EntityModuleTest, EntitiesWithFieldsFilesCategoriesAndDuplicates) {
    // The first entity collects the odd inputs: a repeated and an unknown category, two fields for
    // one description, files given singly and as a list, several linked identifiers, a field whose
    // description is unknown and an element that is no field.
    ASSERT_TRUE(import(R"({"_id": "m", "structure": {"sections": [{"f": [
            {"id": "txt", "tp": "html"}, {"id": "gal", "tp": "gallery"}, {"id": "lnk", "tp": "link"}]}]},
        "categories": {"list": [{"_id": "c1", "name": "One", "clr": "FF0000"}]},
        "elements": {"list": [
          {"_id": "e1", "name": "First", "h": 1, "h_img": "bg.png", "tp": "ignored", "likes": 3,
           "start": 1780988400000, "end": 1780992000000,
           "cats": ["c1", "ghost", "c1"],
           "f": [
             {"fdid": "txt", "s": "<sarvikwebview href=\"0\">x</sarvikwebview>", "sa": ["u0", "u1"]},
             {"fdid": "txt", "s": "<sarvikwebview>kept</sarvikwebview>"},
             {"fdid": "gal", "foa": [{"url": "a.png", "tb": "a_t.png", "tp": "image"},
                                     {"url": "b.png", "prio": 9}], "fo": {"url": "c.png"}},
             {"fdid": "gal", "fo": {"url": "d.png"}},
             {"fdid": "lnk", "dup": ["x1", "x2", "x3"]},
             {"fdid": "unknown", "s": "orphan", "i": 4, "f": 2.5, "b": 1, "d": 1780988400000},
             "not a field"]},
          {"_id": "e2", "cats": []}]}})",
                       4))
        << error->localizedDescription();
    auto first = entity("e1");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->highlightedValue());
    EXPECT_EQ(first->background(), "bg.png");
    EXPECT_EQ(first->likesValue(), 3);
    ASSERT_TRUE(first->startDate() && first->endDate());
    // The JSON times are milliseconds and lie 3,600,000 apart, hence 3600 seconds.
    EXPECT_EQ(first->endDate()->seconds - first->startDate()->seconds, 3600);
    // Unknown identifiers stay in the paths only.
    EXPECT_EQ(first->paths(), "c1,ghost,c1");
    // The repeated "c1" makes one link, not two.
    ASSERT_EQ(first->categories().size(), 1u);
    EXPECT_EQ(first->categories()[0]->id(), "c1");
    EXPECT_EQ(entity("e2")->paths(), "");

    std::vector<std::shared_ptr<HVField>> html, gallery, links;
    std::shared_ptr<HVField> orphan;
    for (auto& field : first->entityFields()) {
        auto d = field->entityFieldDescription();
        // The field with the unknown description has an empty identifier here and so also lands in
        // links; it is left out again below by its missing description.
        auto id = d ? d->id() : "";
        (id == "txt" ? html : id == "gal" ? gallery : links).push_back(field);
        if (!d)
            orphan = field;
    }
    // Fields with the element name are rewritten only when they carry "sa".
    std::set<std::string> texts;
    for (auto& f : html)
        texts.insert(f->stringVal());
    EXPECT_EQ(texts, (std::set<std::string>{"<a href=\"0\">x</a>", "<sarvikwebview>kept</sarvikwebview>"}));
    // The second character tells the two texts apart: "a" in the rewritten one, "s" in the kept
    // one.
    for (auto& f : html)
        if (f->stringVal()[1] == 'a') {
            // The strings of "sa" are joined into one text with the character 1E between them.
            EXPECT_EQ(f->arrayVal(), "u0\x1Eu1");
        }
    // "foa" wins over "fo"; positions from 1, replaced by the file's own "prio".
    ASSERT_EQ(gallery.size(), 2u);
    // The order of the entity's fields is not relied on: the gallery with two files is the one
    // that had "foa", the other had only "fo".
    auto many = gallery[0]->files().size() == 2 ? gallery[0] : gallery[1];
    auto files = byPrio(many->files());
    // Three files were offered; c.png under "fo" is dropped because the same field has "foa".
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]->url(), "a.png");
    EXPECT_EQ(files[0]->prioValue(), 1);
    EXPECT_EQ(files[0]->thumbnail(), "a_t.png");
    EXPECT_EQ(files[0]->type(), "image");
    // By position b.png would be number 2.
    EXPECT_EQ(files[1]->prioValue(), 9);
    auto single = many == gallery[0] ? gallery[1] : gallery[0];
    ASSERT_EQ(single->files().size(), 1u);
    EXPECT_EQ(single->files()[0]->prioValue(), 1);
    // "dup": the parsed field and one more per further identifier, all with the same description.
    std::vector<std::string> linked;
    for (auto& f : links)
        if (f->entityFieldDescription())
            linked.push_back(f->stringVal());
    // Sorted so that the three identifiers compare equal whatever order the fields come in.
    std::sort(linked.begin(), linked.end());
    EXPECT_EQ(linked, (std::vector<std::string>{"x1", "x2", "x3"}));
    ASSERT_TRUE(orphan);
    // An unknown "fdid" does not lose the field: it stays on the entity with its values and
    // without a description.
    EXPECT_EQ(orphan->intValValue(), 4);
    EXPECT_FLOAT_EQ(orphan->floatValValue(), 2.5f);
    EXPECT_TRUE(orphan->boolValValue());
    EXPECT_TRUE(orphan->dateVal());
    // Two for txt, two for gal, three for lnk, of which two are made from "dup", and the one
    // without a description; the string in the list adds none.
    EXPECT_EQ(first->entityFields().size(), 8u);
    ASSERT_TRUE(context->save());
}

TEST_F(EntityModuleTest, FailingNestedImportsEndTheModuleImport) {
    // The texts break different nested parsers, and each failure has to come up through the lists
    // to the import's result. A sorting mode with an unknown "fdid" fails, whereas a category with
    // one is imported without the link. The filter texts fail for an empty value, for an empty
    // piece after the last 1D, and for a piece without its second 1E.
    const char* cases[] = {
        R"({"elements": {"list": [{"_id": "e", "f": [{"foa": ["not a file"]}]}]}})",
        R"({"elements": {"list": [{"_id": "e", "name": 5}]}})",
        R"({"structure": {"sections": ["no section"]}})",
        R"({"structure": {"actions": [3]}})",
        R"({"categories": {"list": [{"_id": "c", "prio": "high"}]}})",
        R"({"settings": {"sort": [{"sortId": 1, "fdid": "nowhere"}]}})",
        R"({"settings": {"filters": ""}})",
        R"({"settings": {"filters": "a\u001eA\u001e\u001d"}})",
        R"({"settings": {"filters": "a\u001eA"}})",
        R"("not a module")",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(import(text, 4));
        // Guards the next line, which dereferences the error: a failure that sets none ends the
        // test here.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), 110);
    }
    // Non-dictionary elements of lists and "delete" identifiers naming nothing are skipped.
    EXPECT_TRUE(import(R"({"elements": {"delete": ["none", 3], "list": [1, "x"]},
                           "categories": {"list": [null]}, "settings": {"sort": [{"sortId": 1}]}})",
                       4))
        << error->localizedDescription();
    // Version 3 needs a dictionary under "data".
    EXPECT_FALSE(import(R"({"type": "lns", "data": []})", 3));
    // A version-3 filter needs at least one 1E after its type, so the bare word fails.
    EXPECT_FALSE(import(R"({"type": "lns", "data": {"settings": [{"k": "filters", "sv": "only"}]}})", 3));
}

TEST_F(EntityModuleTest, CommentsJSONReplacesCommentsAndLikes) {
    auto e = HVEntity::insertInManagedObjectContext(*context);
    // A comment's "text" becomes message(), and its "like" is its own count, apart from the
    // entity's "like" beside the list. The string in the list is passed over.
    ASSERT_TRUE(e->parseCommentsJSON(json(R"({"like": 4, "comments": [
        {"_id": "k1", "author": "Ann", "image": "a.png", "text": "Nice", "like": 2, "status": "ok",
         "date": 1780988400000}, "skipped"]})"),
                                     4, &error));
    EXPECT_EQ(e->likesValue(), 4);
    ASSERT_EQ(e->comments().size(), 1u);
    auto comment = e->comments()[0];
    EXPECT_EQ(comment->id(), "k1");
    EXPECT_EQ(comment->message(), "Nice");
    EXPECT_EQ(comment->likesValue(), 2);
    EXPECT_EQ(comment->status(), "ok");
    // Milliseconds in the JSON, seconds in the model.
    EXPECT_EQ(comment->date()->seconds, 1780988400);
    // Without "comments" only the likes change.
    ASSERT_TRUE(e->parseCommentsJSON(json(R"({"like": 5})"), 4, &error));
    EXPECT_EQ(e->likesValue(), 5);
    EXPECT_EQ(e->comments().size(), 1u);
    // An answer with a comment that fails keeps the stored comments and likes.
    EXPECT_FALSE(e->parseCommentsJSON(json(R"({"like": 9, "comments": [{"_id": "k2", "text": "Fine"}, {"text": 1}]})"),
                                      4, &error));
    // k2 is valid and comes before the failing element, so neither comments nor likes may be
    // replaced until the whole list has been parsed.
    EXPECT_EQ(e->likesValue(), 5);
    ASSERT_EQ(e->comments().size(), 1u);
    EXPECT_EQ(e->comments()[0]->id(), "k1");
    // Pending changes are settled before the fetch; an object for k2 left over from the failed
    // list would then be counted as a second comment.
    context->processPendingChanges();
    EXPECT_EQ(context->fetch(store::FetchRequest("HVComment")).size(), 1u);
    EXPECT_FALSE(e->parseCommentsJSON(json("[]"), 4, &error));
}

// ---- Filters

TEST_F(EntityModuleTest, FilterPiecesOfBothVersions) {
    ASSERT_TRUE(import(R"({"structure": {"sections": [{"f": [{"id": "d"}, {"_id": "d3"}]}]}})", 4));
    // The filters get their descriptions from this map, which holds only "d", so "missing" finds
    // nothing.
    auto descriptions = HVDescriptionsDictionary{{"d", description("d")}};
    // The values after ok count only where ok is true; the rows that fail leave them empty or
    // false.
    struct Case {
        unsigned version;
        const char* piece;
        bool ok;
        const char* type;
        const char* id;
        bool display;
        bool hasDescription;
    };
    // The literals are split after each 1E because a hexadecimal escape takes all hex digits that
    // follow: a C written straight after it would become part of the number. The parts are type,
    // name, argument and flag. Version 4 asks for the second separator even when nothing follows
    // it, version 3 does not. Version 4 keeps the argument as id(), and for "categories" it also
    // names a description; version 3 looks the description up but keeps no identifier. The flag
    // counts only when spelled "true".
    const Case cases[] = {
        {4,
         "categories\x1E"
         "By d\x1E"
         "d",
         true, "categories", "d", false, true},
        {4,
         "categories\x1E"
         "By d\x1E",
         true, "categories", "", false, false},
        {4,
         "category\x1E"
         "C\x1E"
         "d\x1E"
         "true",
         true, "category", "d", true, false},
        {4,
         "category\x1E"
         "C\x1E"
         "d\x1E"
         "TRUE",
         true, "category", "d", false, false},
        {4,
         "highlight\x1E"
         "H\x1E",
         true, "highlight", "", false, false},
        {4,
         "visit\x1E"
         "V",
         false, "", "", false, false},
        {3,
         "visit\x1E"
         "V",
         true, "visit", "", false, false},
        {3,
         "categories\x1E"
         "By d\x1E"
         "d",
         true, "categories", "", false, true},
        {3,
         "categories\x1E"
         "By d\x1E"
         "missing",
         true, "categories", "", false, false},
        {3, "all", false, "", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        auto filter = HVEntityFilter::insertInManagedObjectContext(*context);
        // The 7 is handed in as the filter's number and must come back as its prio.
        bool ok = filter->parseString(c.piece, descriptions, 7, c.version, &error);
        ASSERT_EQ(ok, c.ok);
        if (!ok)
            continue;
        EXPECT_EQ(filter->type(), c.type);
        EXPECT_EQ(filter->id(), c.id);
        EXPECT_EQ(filter->displayValue(), c.display);
        EXPECT_EQ(filter->prioValue(), 7);
        // The cast is needed because a shared_ptr converts to bool only explicitly.
        EXPECT_EQ(bool(filter->entityFieldDescription()), c.hasDescription);
    }
}

TEST_F(EntityModuleTest, GeneratedFiltersExpandTheTopLevelCategories) {
    // Expansion goes by prio and then by name: Zed has 0 and leads, Alpha and beta share 1 and
    // follow alphabetically, although beta is listed first. Sub has a parent and is not expanded.
    const char* categories = R"("categories": {"list": [
        {"_id": "B", "name": "beta", "prio": 1}, {"_id": "A", "name": "Alpha", "prio": 1},
        {"_id": "Z", "name": "Zed", "prio": 0}, {"_id": "S", "name": "Sub", "parent": "Z"}]})";
    // An expected entry is the filter's number, type, name and identifier, with a star when its
    // display flag is set.
    struct Case {
        const char* filters;
        std::vector<std::string> expected;
    };
    // The backslashes are doubled so that the JSON text holds the escape and the JSON parser makes
    // the separator from it: 1E stands between the parts of a filter, 1D between filters.
    const Case cases[] = {
        // Three top-level categories between two filters: numbered 0 to 4.
        {"a\\u001eA\\u001e\\u001dcategoriesfl\\u001eC\\u001e\\u001dz\\u001eZ\\u001e",
         {"0 a A ", "1 category Zed Z", "2 category Alpha A", "3 category beta B", "4 z Z "}},
        // A category filter naming a top-level category lends its display flag and leaves; one naming a
        // subcategory stays as an ordinary filter.
        {"categoriesfl\\u001eC\\u001e\\u001dcategory\\u001eMine\\u001eA\\u001etrue\\u001dcategory\\u001eS\\u0"
         "01eS",
         {"0 category Zed Z", "1 category Alpha A*", "2 category beta B", "3 category S S"}},
        // The category filter comes first: it had number 0, which no filter keeps.
        {"category\\u001eMine\\u001eB\\u001etrue\\u001dcategoriesfl\\u001eC\\u001e",
         {"1 category Zed Z", "2 category Alpha A", "3 category beta B*"}},
        // Without "categoriesfl" every category filter stays.
        {"category\\u001eMine\\u001eB\\u001etrue\\u001dvisit\\u001eV\\u001e",
         {"0 category Mine B*", "1 visit V "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filters);
        // All cases go into the same module, so each import must replace the filters of the one
        // before.
        ASSERT_TRUE(
            import(std::string(R"({"settings": {"filters": ")") + c.filters + "\"}, " + categories + "}", 4))
            << error->localizedDescription();
        EXPECT_EQ(filters(), c.expected);
        ASSERT_TRUE(context->save());
    }
    // Version 3 keeps the parsed filters in string order and expands nothing.
    ASSERT_TRUE(import(R"({"type": "lns", "data": {"settings": [{"k": "other", "sv": "x"},
        {"k": "filters", "sv": "categoriesfl\u001eC\u001dz\u001eZ"}]}})",
                       3));
    // Only the entry whose "k" is "filters" is read, and pieces without a closing 1E are accepted.
    EXPECT_EQ(filters(), (std::vector<std::string>{"0 categoriesfl C ", "1 z Z "}));
}

// ---- Sorting modes and categories

TEST_F(EntityModuleTest, SortingModesAndCategoryLinks) {
    std::string structure = R"("structure": {"sections": [{"f": [{"id": "d1"}, {"id": "d2"}]}]})";
    // The modes refer to descriptions, and the categories to both, all from the same text, so the
    // structure must be in place before the modes are linked, and the modes before the categories.
    ASSERT_TRUE(import("{" + structure + R"(, "settings": {"sort": [
            {"sortId": 1, "name": "By d1", "type": "field", "fdid": "d1", "default": 1},
            {"sortId": 2, "name": "Name", "type": "alpha"}]},
        "categories": {"list": [{"_id": "c", "fdid": "d2", "sortId": 1}, {"_id": "k", "fdid": "zz", "sortId": 2}]}})",
                       4))
        << error->localizedDescription();
    ASSERT_EQ(module->sortingModes().size(), 2u);
    auto c = category("c");
    ASSERT_TRUE(c->sortingMode());
    EXPECT_EQ(c->sortingMode()->name(), "By d1");
    // The display flag of a mode comes from "default".
    EXPECT_TRUE(c->sortingMode()->displayValue());
    EXPECT_EQ(c->sortingMode()->entityFieldDescription(), description("d1"));
    EXPECT_EQ(c->entityFieldDescription(), description("d2"));
    EXPECT_EQ(category("k")->sortingMode()->idValue(), 2);
    // An unknown "fdid" leaves the link empty and does not fail the import.
    EXPECT_FALSE(category("k")->entityFieldDescription());

    // A "sortId" that names no mode clears the link; without modes "sortId" is not read.
    ASSERT_TRUE(import(R"({"categories": {"list": [{"_id": "c", "sortId": 9}]}})", 4));
    EXPECT_FALSE(category("c")->sortingMode());
    ASSERT_TRUE(
        import(R"({"settings": {"sort": []}, "categories": {"list": [{"_id": "k", "sortId": 9}]}})", 4));
    // The category keeps the mode it was linked to, although this import brought an empty list of
    // modes.
    EXPECT_EQ(category("k")->sortingMode()->idValue(), 2);
    ASSERT_TRUE(context->save());
}

TEST_F(EntityModuleTest, AnIdentifierListedTwiceMakesOneObjectParsedTwice) {
    // New in the list, then already stored: each time one object, filled by both elements in turn, and the
    // rest of the module still imports.
    const char* twice = R"({"_id": "m", "name": "Guide",
        "categories": {"list": [{"_id": "root", "name": "Root", "clr": "FF0000"}, {"_id": "kid", "parent": "root"},
                                {"_id": "root", "name": "Root again"}]},
        "elements": {"list": [{"_id": "e1", "name": "First", "cats": ["kid"]}, {"_id": "e2", "name": "Other"},
                              {"_id": "e1", "name": "First again", "cats": ["root"]}]}})";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(import(twice, 4)) << error->localizedDescription();
        EXPECT_EQ(module->title(), "Guide");
        EXPECT_EQ(module->categories().size(), 2u);
        ASSERT_TRUE(category("root"));
        EXPECT_EQ(category("root")->name(), "Root again");
        // kid names root as its parent between root's two mentions, so the link is right only if
        // the second mention fills the same object as the first.
        EXPECT_EQ(category("kid")->parent(), category("root"));
        EXPECT_EQ(module->children().size(), 2u);
        ASSERT_TRUE(entity("e1"));
        EXPECT_EQ(entity("e1")->name(), "First again");
        // The later "cats" list replaces the earlier one; root is not added next to kid.
        ASSERT_EQ(entity("e1")->categories().size(), 1u);
        EXPECT_EQ(entity("e1")->categories()[0], category("root"));
        ASSERT_TRUE(context->save());
    }
    // Counted over the whole context, not through the module, so a duplicate that belongs to no
    // module would show too.
    EXPECT_EQ(context->fetch(store::FetchRequest("HVEntity")).size(), 2u);
    EXPECT_EQ(context->fetch(store::FetchRequest("HVEntityCategory")).size(), 2u);
}

TEST_F(EntityModuleTest, CategoryDeltaBuildsTheTree) {
    // Children listed before their parents are still linked.
    ASSERT_TRUE(import(R"({"categories": {"list": [
        {"_id": "leaf", "name": "Leaf", "parent": "mid"}, {"_id": "mid", "name": "Mid", "parent": "root"},
        {"_id": "root", "name": "Root"}, {"_id": "lost", "parent": "nowhere"}]}})",
                       4));
    // The category "lost" counts as well: a parent that is not found leaves it without one and is
    // no failure.
    EXPECT_EQ(module->categories().size(), 4u);
    EXPECT_EQ(category("leaf")->parent(), category("mid"));
    EXPECT_EQ(category("mid")->parent(), category("root"));
    EXPECT_EQ(category("root")->name(), "Root");
    EXPECT_FALSE(category("lost")->parent());
    // The walk down leaves out the category it starts from, giving mid and leaf; the walk up
    // includes it, giving leaf, mid and root.
    EXPECT_EQ(HVEntityCategory::categoriesWithSubcategoriesOfCategory(*category("root")).size(), 2u);
    EXPECT_EQ(HVEntityCategory::categoriesWithParentsOfCategory(category("leaf")).size(), 3u);
    ASSERT_TRUE(context->save());

    // "delete" reaches subcategories; an unlisted parent keeps its place.
    ASSERT_TRUE(
        import(R"({"categories": {"delete": ["leaf"], "list": [{"_id": "mid", "name": "Middle"}]}})", 4));
    EXPECT_FALSE(category("leaf"));
    EXPECT_EQ(category("mid")->parent(), category("root"));
    EXPECT_EQ(category("mid")->name(), "Middle");
    ASSERT_TRUE(context->save());
}

TEST_F(EntityModuleTest, CategoryLinksThatWouldMakeACycleAreRefused) {
    std::vector<std::string> logged;
    // The sink writes into a local vector held by reference, so the former sink is put back once
    // the imports are done.
    auto previous = fnd::setLogSink([&](std::string_view line) { logged.emplace_back(line); });
    ASSERT_TRUE(import(R"({"categories": {"list": [{"_id": "a"}, {"_id": "b", "parent": "a"},
                                                    {"_id": "c", "parent": "b"}]},
                           "elements": {"list": [{"_id": "e", "cats": ["c"]}]}})",
                       4));
    // The server now names the grandchild as the root's parent, and a category as its own parent.
    ASSERT_TRUE(
        import(R"({"categories": {"list": [{"_id": "a", "parent": "c"}, {"_id": "b", "parent": "b"}]}})", 4));
    fnd::setLogSink(previous);
    // Both links are refused while the rest of the import succeeds: a stays without a parent, and
    // b keeps the one it had.
    EXPECT_FALSE(category("a")->parent());
    EXPECT_EQ(category("b")->parent(), category("a"));
    // One line for each refused link.
    EXPECT_EQ(logged.size(), 2u);
    EXPECT_EQ(HVEntityCategory::categoriesWithParentsOfCategory(category("c")).size(), 3u);
    ASSERT_TRUE(context->save());
    // The only entity is in c and is counted two levels up.
    EXPECT_EQ(category("a")->childrenCountValue(), 1);

    // A tree damaged outside the import (a cycle made by hand) still ends every walk.
    category("c")->addSubCategoriesObject(category("a"));
    // Making a a child of c closes the ring a, b, c, and each walk has to stop at a category it
    // has already met. Upwards from c that gives three; downwards from a it gives b and c, without
    // a itself.
    EXPECT_EQ(HVEntityCategory::categoriesWithParentsOfCategory(category("c")).size(), 3u);
    EXPECT_EQ(HVEntityCategory::categoriesWithSubcategoriesOfCategory(*category("a")).size(), 2u);
    // The walk down from b can reach the whole ring, and the entity in c is still found once.
    EXPECT_EQ(HVEntityCategory::entitiesInCategory(*category("b")).size(), 1u);
    EXPECT_EQ(HVEntity::categoriesWithParentsOfEntity(*entity("e")).size(), 3u);
    HVCategoriesDictionary all;
    // Filling the dictionary from a goes round the ring once, with one entry for each category.
    HVEntityModule::fillDictionary(all, category("a"));
    EXPECT_EQ(all.size(), 3u);
    ASSERT_TRUE(context->save());
}

// ---- The module at both versions

TEST_F(EntityModuleTest, ModuleVersion4SettingsAndDeltas) {
    // The text under "params" is a list of feature names separated by commas: "like" and "text"
    // switch on likes and comments, and the two features not named stay off.
    ASSERT_TRUE(import(R"({"_id": "m", "name": "News", "tp": "news", "isAvailable": 1, "listDescImg": "l.png",
        "settings": {"social_bar": {"activated": 1, "params": "like,text"}, "display_counter": 0},
        "elements": {"list": [{"_id": "e1", "name": "One"}, {"_id": "e2", "name": "Two"}]}})",
                       4));
    EXPECT_EQ(module->type(), "news");
    EXPECT_TRUE(module->availableValue());
    EXPECT_EQ(module->listDescImg(), "l.png");
    EXPECT_TRUE(module->socialBarEnabledValue());
    EXPECT_FALSE(module->displayCountersValue());
    EXPECT_TRUE(module->isLikeEnabled());
    EXPECT_TRUE(module->isCommentEnabled());
    EXPECT_FALSE(module->isCommentLikeEnabled());
    EXPECT_FALSE(module->isCommentReportEnabled());
    ASSERT_TRUE(context->save());
    // Held so that the next import can be seen to update this very object and not to put a new one
    // in its place.
    auto kept = entity("e2");

    ASSERT_TRUE(import(R"({"settings": {"social_bar": {"activated": "yes", "params": "like, text"}},
        "elements": {"delete": ["e1"], "list": [{"_id": "e2", "name": "Two again"}, {"_id": "e3"}]}})",
                       4));
    EXPECT_TRUE(module->socialBarEnabledValue()); // a key of another type changes nothing
    EXPECT_FALSE(module->isCommentEnabled());     // " text" is not "text"
    EXPECT_FALSE(entity("e1"));
    EXPECT_EQ(entity("e2"), kept);
    EXPECT_EQ(kept->name(), "Two again");
    // Of e1 and e2 the first is deleted, and e3 is new.
    EXPECT_EQ(module->children().size(), 2u);
    ASSERT_TRUE(context->save());
}

TEST_F(EntityModuleTest, ModuleWithoutStructureKeepsItsSectionsForLaterFields) {
    ASSERT_TRUE(
        import(R"({"structure": {"sections": [{"f": [{"id": "d"}]}], "actions": [{"name": "A"}]}})", 4));
    ASSERT_TRUE(context->save());
    // With no structure in the text, "fdid" is resolved against the sections stored earlier.
    ASSERT_TRUE(import(R"({"elements": {"list": [{"_id": "e", "f": [{"fdid": "d", "s": "v"}]}]}})", 4));
    EXPECT_EQ(module->sections().size(), 1u);
    EXPECT_EQ(module->actions().size(), 1u);
    EXPECT_EQ(entity("e")->entityFields()[0]->entityFieldDescription(), description("d"));
    // A new structure detaches the old sections; fields of entities not listed again keep their description.
    auto old = description("d");
    ASSERT_TRUE(import(R"({"structure": {"sections": [{"f": [{"id": "d"}]}]}})", 4));
    EXPECT_NE(description("d"), old);
    EXPECT_EQ(entity("e")->entityFields()[0]->entityFieldDescription(), old);
    ASSERT_TRUE(context->save());
}

TEST_F(EntityModuleTest, ModuleVersion3HasNoSortingSocialOrGeneratedFilters) {
    // The text carries "sort", "social_bar" and a category's "sortId", none of which takes effect
    // in version 3; the import succeeds all the same.
    ASSERT_TRUE(import(R"({"type": "lns", "data": {"id": "m", "name": "Old", "tp": "abstract",
        "structure": {"sections": [{"tt": "S", "f": [{"_id": "d", "tt": "D"}]}]},
        "settings": [{"k": "filters", "sv": "categoriesfl\u001eAll\u001dcategories\u001eBy\u001ed"}],
        "sort": [{"sortId": 1}], "social_bar": {"activated": 1},
        "categories": {"list": [{"_id": "c", "sortId": 1, "fdid": "d"}]},
        "elements": {"list": [{"_id": "e", "cats": ["c"], "f": [{"fdid": "d", "s": "x"}]}]}}})",
                       3))
        << error->localizedDescription();
    EXPECT_EQ(module->title(), "Old");
    EXPECT_EQ(module->type(), "abstract");
    EXPECT_TRUE(module->sortingModes().empty());
    EXPECT_FALSE(module->socialBarEnabledValue());
    EXPECT_FALSE(category("c")->sortingMode());
    EXPECT_EQ(category("c")->entityFieldDescription(), description("d"));
    // "categoriesfl" stays a filter of its own, and the last part of the second filter, "d",
    // serves to find its description but is not kept as an identifier.
    EXPECT_EQ(filters(), (std::vector<std::string>{"0 categoriesfl All ", "1 categories By "}));
    for (auto& f : module->filters())
        if (f->type() == "categories") {
            EXPECT_EQ(f->entityFieldDescription(), description("d"));
        }
    EXPECT_EQ(entity("e")->entityFields()[0]->entityFieldDescription(), description("d"));
    ASSERT_TRUE(context->save());
    // The count of children is derived on saving in this version too.
    EXPECT_EQ(category("c")->childrenCountValue(), 1);
}

// Each import of the same module replaces its structure; what the import replaced and nothing refers to any
// more goes in the same save, so the store does not grow with each update. A field a visitor's note points
// at stays, with the section whose description it holds.
TEST_F(EntityModuleTest, ReimportsLeaveNoReplacedStructureBehind) {
    // The text makes one section with two descriptions, three fields, one file and two sorting
    // modes; the surplus numbers at the end of the test follow from that.
    const std::string text = R"({"_id": "m",
        "structure": {"sections": [{"f": [{"id": "txt", "tp": "html"}, {"id": "gal", "tp": "gallery"}]}]},
        "settings": {"sort": [{"sortId": 1, "type": "field", "fdid": "txt"}, {"sortId": 2, "type": "date"}]},
        "elements": {"list": [
          {"_id": "e1", "name": "First", "f": [{"fdid": "txt", "s": "one"}, {"fdid": "gal", "foa": [{"url": "a.png"}]}]},
          {"_id": "e2", "name": "Second", "f": [{"fdid": "txt", "s": "two"}]}]}})";
    const char* kinds[] = {"HVFieldSection", "HVFieldDescription", "HVField", "HVFieldFile", "HVEntitySortingMode"};
    // Counts whole kinds in the context, so objects no longer attached to the module are included.
    auto counts = [&] {
        std::map<std::string, std::size_t> out;
        for (const char* kind : kinds)
            out[kind] = context->count(store::FetchRequest(kind));
        return out;
    };
    ASSERT_TRUE(import(text, 4)) << error->localizedDescription();
    // Called after the import, which detaches the old structure, and before the save, so that both
    // go into the store together. It runs for the first import too, so the reference counts are
    // taken in the same way as the later ones.
    deleteReplacedStructure(*context);
    ASSERT_TRUE(context->save());
    const auto first = counts();
    EXPECT_EQ(first.at("HVField"), 3u);
    EXPECT_EQ(first.at("HVEntitySortingMode"), 2u);

    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(import(text, 4));
        // Something must be deleted each round, since the import has just replaced the structure
        // with an equal one. The unchanged counts then show that neither too much nor too little
        // went.
        EXPECT_GT(deleteReplacedStructure(*context), 0u);
        ASSERT_TRUE(context->save());
        EXPECT_EQ(counts(), first) << "round " << round;
    }

    // A visitor's highlight on the first entity's text holds that field through the next import.
    std::shared_ptr<HVField> noted;
    for (const auto& field : entity("e1")->entityFields())
        if (field->stringVal() == "one")
            noted = field;
    ASSERT_TRUE(noted);
    auto highlight = HVFieldNote::insertInManagedObjectContext(*context);
    // From here on something refers to the field, so the next clean-up has to pass it over.
    highlight->setField(noted);
    ASSERT_TRUE(context->save());
    // In the first round the import takes the field out of its entity, in the second it is already
    // outside. It must survive both, and the surplus must not grow.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(import(text, 4));
        deleteReplacedStructure(*context);
        ASSERT_TRUE(context->save());
    }
    auto after = counts();
    EXPECT_FALSE(noted->isDeleted());
    EXPECT_EQ(highlight->field(), noted);
    // One field more. Its description txt holds the old section, and the section holds both of its
    // descriptions, txt and gal, hence one and two more. Nothing refers to the old gallery field,
    // so it goes with its file and the files are back at the first count.
    EXPECT_EQ(after.at("HVField"), first.at("HVField") + 1);
    EXPECT_EQ(after.at("HVFieldSection"), first.at("HVFieldSection") + 1);
    EXPECT_EQ(after.at("HVFieldDescription"), first.at("HVFieldDescription") + 2);
    EXPECT_EQ(after.at("HVFieldFile"), first.at("HVFieldFile"));
    EXPECT_EQ(after.at("HVEntitySortingMode"), first.at("HVEntitySortingMode"));
}

// An update that lists stored entities again as they are changes none of their values or categories, so that
// the save writes nothing for them; what does differ is changed, and its derived keys follow.
TEST_F(EntityModuleTest, AnUpdateBringingWhatIsStoredChangesOnlyWhatDiffers) {
    // Only the name and the first category vary, so the other values of both entities are the same
    // in each import. "ghost" names no category and shows in the paths alone.
    auto text = [](const char* firstName, const char* firstCategory) {
        return std::string(R"({"_id": "m",
            "categories": {"list": [{"_id": "c1", "name": "One", "clr": "FF0000"},
                                    {"_id": "c2", "name": "Two", "clr": "00FF00"}]},
            "elements": {"list": [
              {"_id": "e1", "name": ")") +
               firstName + R"(", "h": 1, "start": 1780988400000,
               "cats": [")" +
               firstCategory + R"(", "ghost"]},
              {"_id": "e2", "name": "Second", "cats": []}]}})";
    };
    ASSERT_TRUE(import(text("First", "c1"), 4)) << error->localizedDescription();
    ASSERT_TRUE(context->save());
    // The same two objects are looked at through all three imports, because an entity listed again
    // is updated in place.
    auto first = entity("e1"), second = entity("e2");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->sectionName(), "F");
    EXPECT_EQ(first->colors(), "FF0000");

    ASSERT_TRUE(import(text("First", "c1"), 4)) << error->localizedDescription();
    // Asked before the save, since saving clears the record of changes. An equal value in the text
    // must not count as a change.
    for (const char* key : {"id", "name", "highlighted", "startDate", "paths", "categories"})
        EXPECT_FALSE(first->isChanged(key)) << key;
    EXPECT_FALSE(second->hasChanges());
    ASSERT_TRUE(context->save());

    ASSERT_TRUE(import(text("Renamed", "c2"), 4)) << error->localizedDescription();
    for (const char* key : {"name", "paths", "categories"})
        EXPECT_TRUE(first->isChanged(key)) << key;
    // Changes are told apart key by key: in an entity that does differ, the equal start date stays
    // unmarked.
    EXPECT_FALSE(first->isChanged("startDate"));
    EXPECT_FALSE(second->hasChanges());
    ASSERT_TRUE(context->save());
    // The text gives neither letter nor colours; the save derives them again from the new name and
    // category.
    EXPECT_EQ(first->sectionName(), "R");
    EXPECT_EQ(first->colors(), "00FF00");
    EXPECT_EQ(first->paths(), "c2,ghost");
    ASSERT_EQ(first->categories().size(), 1u);
    EXPECT_EQ(first->categories()[0]->id(), "c2");
}
