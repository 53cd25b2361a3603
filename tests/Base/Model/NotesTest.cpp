/*
 * Checks the notes that visitors attach to objects, along with their media files and text
 * annotations. File names are built from object ids and must stay in one folder, and deletion is
 * refused outside the given roots; both are tried on a directory tree made for each test. The
 * other tests follow the links between note, visit, field and annotation: setting one side fills
 * the other, and deleting a note takes its photos and annotations with it. Annotations also
 * compute an end that predicates can use like a stored attribute.
 */
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldNote.h"
#include "Base/Model/HVNote.h"
#include "Base/Model/HVNoteEntity.h"
#include "Base/Model/HVNoteExhibitor.h"
#include "Base/Model/HVNotePicture.h"
#include "Base/Model/HVNoteSound.h"
#include "Base/Model/HVNoteVideo.h"
#include "Base/Model/HVVisit.h"
#include "ModelTestSupport.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Store/Predicate.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class NotesTest : public ModelTest {
protected:
    // The process id in the folder name keeps parallel test processes apart, and clearing the
    // folder first removes what an earlier process with the same id may have left. An unset or
    // empty variable falls back to /tmp.
    void SetUp() override {
        ModelTest::SetUp();
        const char* root = std::getenv("SARVIK_TEST_TMP");
        base = std::filesystem::path(root && *root ? root : "/tmp") / "BaseModel" /
               ("notes-" + std::to_string(::getpid()));
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base / "Documents");
        std::filesystem::create_directories(base / "Outside");
    }
    void TearDown() override { std::filesystem::remove_all(base); }

    // Creates a one-byte file and returns its path as the string that the file functions take.
    std::string touch(const std::filesystem::path& path) {
        std::ofstream(path) << "x";
        return path.string();
    }

    std::filesystem::path base;
};

} // namespace

TEST_F(NotesTest, FileNamesStayInsideTheirFolder) {
    const auto folder = (base / "Documents").string();
    // `kept` tells whether the id may appear in the file name as it is; ids with a slash, the name
    // "..", empty text and non-ASCII letters are replaced.
    struct Case {
        const char* id;
        bool kept;
    };
    for (const auto& c :
         {Case{"1234", true}, Case{"a.B_c-9", true}, Case{"../../etc/passwd", false}, Case{"..", false},
          Case{"", false}, Case{"a/b", false}, Case{"caf\xC3\xA9", false}}) {
        auto path = std::filesystem::path(HVNoteFile::pathForObjectId(folder, c.id, "jpg"));
        // A slash that got through from the id would move the parent away from `folder`.
        EXPECT_EQ(path.parent_path().string(), folder) << c.id;
        auto name = path.filename().string();
        EXPECT_TRUE(name.starts_with("entity_")) << name;
        EXPECT_TRUE(name.ends_with(".jpg")) << name;
        EXPECT_EQ(name.find('/'), std::string::npos);
        // The id stands between two underscores only when it was kept; the check on its first
        // character keeps empty text from counting as found.
        EXPECT_EQ(name.find(std::string("_") + c.id + "_") != std::string::npos, c.kept && *c.id) << name;
        // The name is "entity_", the id or a 40-character substitute, "_", a 36-character unique
        // part and ".jpg". For "1234" that makes 7 + 4 + 1 + 36 + 4 = 52, for a replaced id 88.
        EXPECT_EQ(name.size(),
                  std::string("entity_").size() + (c.kept ? std::strlen(c.id) : 40) + 1 + 36 + 4);
    }
    // The unique part changes with each call, so two files for the same object do not overwrite
    // each other.
    EXPECT_NE(HVNoteFile::pathForObjectId(folder, "1", "jpg"),
              HVNoteFile::pathForObjectId(folder, "1", "jpg"));
    EXPECT_EQ(HVNoteFile::thumbnailPath("/d/entity_1_U.jpg", "jpg"), "/d/entity_1_U_thumbnail.jpg");
    // 125 seconds are 2 minutes and 5 seconds, each padded to two digits.
    EXPECT_EQ(HVNoteSound::durationText(125), "02:05");
}

TEST_F(NotesTest, FilesAreDeletedOnlyUnderTheApplicationsFolders) {
    const std::vector<std::string> roots{(base / "Documents").string()};
    auto inside = touch(base / "Documents/entity_1_x.jpg");
    auto outside = touch(base / "Outside/victim.txt");
    // The sink is silenced while removals are refused, and the previous one is put back before the
    // removal that succeeds.
    auto previous = fnd::setLogSink([](std::string_view) {});
    EXPECT_FALSE(HVNoteFile::removeFileAtPath(outside, roots));
    // This path begins with the root as text but leaves it through "..", so comparing prefixes
    // alone would let it pass.
    EXPECT_FALSE(HVNoteFile::removeFileAtPath((base / "Documents/../Outside/victim.txt").string(), roots));
    std::filesystem::create_symlink(base / "Outside", base / "Documents/link");
    // Here no ".." shows: the link inside the root leads outside, which is only seen once links
    // are resolved.
    EXPECT_FALSE(HVNoteFile::removeFileAtPath((base / "Documents/link/victim.txt").string(), roots));
    // The root itself does not count as being under the root.
    EXPECT_FALSE(HVNoteFile::removeFileAtPath((base / "Documents").string(), roots));
    fnd::setLogSink(previous);
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(HVNoteFile::removeFileAtPath(inside, roots));
    EXPECT_FALSE(std::filesystem::exists(inside));
}

TEST_F(NotesTest, NoteWithMedia) {
    auto note = HVNote::insertInManagedObjectContext(*context);
    EXPECT_EQ(note->ratingValue(), 0);
    note->setRatingValue(4);
    auto photo = HVNotePicture::insertInManagedObjectContext(*context);
    photo->setPath("/p.jpg");
    note->addPhotosObject(photo);
    auto sound = HVNoteSound::insertInManagedObjectContext(*context);
    note->addSoundsObject(sound);
    // Adding the photo to the note also sets the photo's own link back.
    EXPECT_EQ(photo->note(), note);
    EXPECT_EQ(note->soundsSet().size(), 1u);
    context->deleteObject(note);
    // Deleting a note deletes its photos too, before any save.
    EXPECT_TRUE(photo->isDeleted());
}

TEST_F(NotesTest, NotesLinkTheirObjectOnceByTheNamingContract) {
    auto visit = HVVisit::insertInManagedObjectContext(*context);
    auto exhibitor = HVExhibitor::insertInManagedObjectContext(*context);
    // The card screens make the entity name from the item key and set the links by key.
    auto note = context->insertObject(fmt::format("HVNote{}", "Exhibitor"));
    // insertObject takes the entity's name as text; the cast below proves that "HVNoteExhibitor"
    // yields an object of the class of that name. Renaming either would break the screens that
    // build the name.
    ASSERT_TRUE(note);
    ASSERT_TRUE(note->setValue("exhibitor", store::Any(store::ObjectPtr(exhibitor))));
    ASSERT_TRUE(note->setValue("visit", store::Any(store::ObjectPtr(visit))));
    auto typed = std::dynamic_pointer_cast<HVNoteExhibitor>(note);
    ASSERT_TRUE(typed);
    // Only the note's side was set, by key; the exhibitor and the visit both show the link from
    // theirs.
    EXPECT_EQ(exhibitor->note(), typed);
    EXPECT_EQ(visit->notesExhibitors(), std::vector<std::shared_ptr<HVNoteExhibitor>>{typed});
    EXPECT_EQ(typed->ratingValue(), 0);

    // A second note on the same object takes the link over; the object keeps one note.
    auto second = HVNoteExhibitor::insertInManagedObjectContext(*context);
    second->setExhibitor(exhibitor);
    EXPECT_EQ(exhibitor->note(), second);
    // The link is one to one, so giving the exhibitor a second note clears the first note's side.
    EXPECT_FALSE(typed->exhibitor());
    std::string failure;
    // The save must pass although the first note is now left without an exhibitor.
    EXPECT_TRUE(context->save(&failure)) << failure;
}

TEST_F(NotesTest, AnnotationsComputeTheirEndAndFilterInMemory) {
    auto visit = HVVisit::insertInManagedObjectContext(*context);
    auto entity = HVEntity::insertInManagedObjectContext(*context);
    auto field = HVField::insertInManagedObjectContext(*context);
    auto note = HVNoteEntity::insertInManagedObjectContext(*context);
    note->setEntityObject(entity);
    note->setVisit(visit);
    struct Range {
        int location, length;
        std::uint32_t end;
    };
    // The end is location plus length, 10 + 5 = 15, so an annotation of length 0 ends where it
    // begins.
    const Range ranges[] = {{10, 5, 15}, {20, 0, 20}, {0, 3, 3}};
    std::vector<std::shared_ptr<HVFieldNote>> annotations;
    for (const auto& range : ranges) {
        auto annotation = HVFieldNote::insertInManagedObjectContext(*context);
        annotation->setLocationValue(range.location);
        annotation->setLengthValue(range.length);
        annotation->setType(fnd::Value(HVFieldNoteTypeHighlight));
        annotation->setField(field);
        annotation->setNote(note);
        annotation->setVisit(visit);
        EXPECT_EQ(annotation->endValue(), range.end);
        // The computed end must also be reachable by key path, as the predicates below name it
        // like any attribute; there it arrives as a 64-bit integer.
        EXPECT_EQ(annotation->valueForKeyPath("end").value(), fnd::Value(std::int64_t(range.end)));
        annotations.push_back(annotation);
    }
    EXPECT_EQ(field->notes().size(), 3u);
    EXPECT_EQ(visit->fieldNotes().size(), 3u);

    // Evaluates the predicate on each annotation in memory, with no fetch, and sorts the locations
    // so that the order of the set does not matter.
    auto matching = [&](const std::shared_ptr<store::Predicate>& predicate) {
        std::vector<std::int32_t> locations;
        for (const auto& annotation : note->fieldNotes())
            if (predicate->evaluate(store::Any(store::ObjectPtr(annotation))))
                locations.push_back(annotation->locationValue());
        std::sort(locations.begin(), locations.end());
        return locations;
    };
    // Those touching a caret, and those inside a selection.
    EXPECT_EQ(matching(store::Predicate::format("%d >= location AND %d <= end", 12, 12)),
              std::vector<std::int32_t>{10});
    // Both bounds are inclusive, so the empty annotation at 20 is found by a caret at exactly 20.
    EXPECT_EQ(matching(store::Predicate::format("%d >= location AND %d <= end", 20, 20)),
              std::vector<std::int32_t>{20});
    // The annotation at 20 passes the test on location but ends at 20, beyond 15, and is left out.
    EXPECT_EQ(matching(store::Predicate::format(
                  "location >= %d AND location <= %d AND end >= %d AND end <= %d", 0, 20, 0, 15)),
              (std::vector<std::int32_t>{0, 10}));

    context->deleteObject(note);
    for (const auto& annotation : annotations)
        EXPECT_TRUE(annotation->isDeleted());
    // The deleted annotations also leave the field's own list.
    EXPECT_TRUE(field->notes().empty());
}

TEST_F(NotesTest, AnnotationColoursAreOpaque) {
    struct Case {
        gfx::Color color;
        int red, green, blue;
    };
    const Case cases[] = {{HVFieldNote::highlightColor(), 0xFF, 0xFF, 0x66},
                          {HVFieldNote::noteColor(), 0x99, 0xFF, 0x66},
                          {HVFieldNote::selectionColor(), 0xB0, 0xE7, 0xF1}};
    for (const auto& c : cases) {
        auto rgba = c.color.rgba();
        // Channels are fractions of 255, so 0x66, which is 102, becomes 0.4. Alpha must be exactly
        // 1.
        EXPECT_NEAR(rgba.red, c.red / 255.0, 1e-6);
        EXPECT_NEAR(rgba.green, c.green / 255.0, 1e-6);
        EXPECT_NEAR(rgba.blue, c.blue / 255.0, 1e-6);
        EXPECT_EQ(rgba.alpha, 1.0);
    }
}
