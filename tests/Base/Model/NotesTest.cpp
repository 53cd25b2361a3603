#include "Base/Model/HVNote.h"
#include "Base/Model/HVNotePicture.h"
#include "Base/Model/HVNoteSound.h"
#include "Base/Model/HVNoteVideo.h"
#include "ModelTestSupport.h"
#include "Platform/Foundation/Log.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class NotesTest : public ModelTest {
protected:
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

    std::string touch(const std::filesystem::path& path) {
        std::ofstream(path) << "x";
        return path.string();
    }

    std::filesystem::path base;
};

} // namespace

TEST_F(NotesTest, FileNamesStayInsideTheirFolder) {
    const auto folder = (base / "Documents").string();
    struct Case {
        const char* id;
        bool kept;
    };
    for (const auto& c :
         {Case{"1234", true}, Case{"a.B_c-9", true}, Case{"../../etc/passwd", false}, Case{"..", false},
          Case{"", false}, Case{"a/b", false}, Case{"caf\xC3\xA9", false}}) {
        auto path = std::filesystem::path(HVNoteFile::pathForObjectId(folder, c.id, "jpg"));
        EXPECT_EQ(path.parent_path().string(), folder) << c.id;
        auto name = path.filename().string();
        EXPECT_TRUE(name.starts_with("entity_")) << name;
        EXPECT_TRUE(name.ends_with(".jpg")) << name;
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find(std::string("_") + c.id + "_") != std::string::npos, c.kept && *c.id) << name;
        EXPECT_EQ(name.size(),
                  std::string("entity_").size() + (c.kept ? std::strlen(c.id) : 40) + 1 + 36 + 4);
    }
    EXPECT_NE(HVNoteFile::pathForObjectId(folder, "1", "jpg"),
              HVNoteFile::pathForObjectId(folder, "1", "jpg"));
    EXPECT_EQ(HVNoteFile::thumbnailPath("/d/entity_1_U.jpg", "jpg"), "/d/entity_1_U_thumbnail.jpg");
    EXPECT_EQ(HVNoteSound::durationText(125), "02:05");
}

TEST_F(NotesTest, FilesAreDeletedOnlyUnderTheApplicationsFolders) {
    const std::vector<std::string> roots{(base / "Documents").string()};
    auto inside = touch(base / "Documents/entity_1_x.jpg");
    auto outside = touch(base / "Outside/victim.txt");
    auto previous = fnd::setLogSink([](std::string_view) {});
    EXPECT_FALSE(HVNoteFile::removeFileAtPath(outside, roots));
    EXPECT_FALSE(HVNoteFile::removeFileAtPath((base / "Documents/../Outside/victim.txt").string(), roots));
    std::filesystem::create_symlink(base / "Outside", base / "Documents/link");
    EXPECT_FALSE(HVNoteFile::removeFileAtPath((base / "Documents/link/victim.txt").string(), roots));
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
    EXPECT_EQ(photo->note(), note);
    EXPECT_EQ(note->soundsSet().size(), 1u);
    context->deleteObject(note);
    EXPECT_TRUE(photo->isDeleted());
}
