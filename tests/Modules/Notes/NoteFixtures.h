// Notes on the demo event's items for the note screen's tests: a catalogue note, a generic entity's note with
// its annotations and photos, and the screen pushed on a phone's navigation stack as a card pushes it.
#pragma once

#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldAction.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/HVFieldNote.h"
#include "Base/Model/HVFieldSection.h"
#include "Base/Model/HVNoteEntity.h"
#include "Base/Model/HVNoteExhibitor.h"
#include "Base/Model/HVNotePicture.h"
#include "Base/Model/HVNoteSound.h"
#include "Base/UI/HVNavigationController.h"
#include "Modules/Notes/HVNoteViewController.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/ScrollView.h"
#include "tests/Base/UI/ScreenTestSupport.h"

#include <memory>
#include <string>
#include <vector>

// The screen the note is pushed from.
class NoteHostScreen : public HVViewController {
public:
    // The title gives the host's place in the navigation stack a name of its own beside the note
    // screen's.
    NoteHostScreen() { setTitle("Host"); }
    HVScreenRole screenRole() const override { return HVScreenRole::Standalone; }
};

// Tests make a note first and open it afterwards. The open methods set host and navigation, so
// leave() needs one of them, or the test itself, to have filled navigation before.
class NoteFixtureTest : public ScreenTest {
protected:
    explicit NoteFixtureTest(ui::Device device = ui::Device::iPhone()) : ScreenTest(std::move(device)) {}

    // The id is matched as a number, whereas an entity's id is text. A missing row fails the
    // expectation and gives null; a doubled one fails it too but gives the first found.
    std::shared_ptr<HVExhibitor> exhibitor(std::int64_t id = 3) {
        store::FetchRequest request("HVExhibitor");
        request.predicate = store::Predicate::format("id == %@", id);
        auto found = context->fetch(request);
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? nullptr : std::dynamic_pointer_cast<HVExhibitor>(found.front());
    }
    std::shared_ptr<HVEntity> entity(const std::string& id = "lns-startups-e1") {
        store::FetchRequest request("HVEntity");
        request.predicate = store::Predicate::format("id == %@", fnd::Value(id));
        auto found = context->fetch(request);
        EXPECT_EQ(found.size(), 1u) << id;
        return found.empty() ? nullptr : std::dynamic_pointer_cast<HVEntity>(found.front());
    }
    // The note gets its exhibitor and nothing else: rating, text, photos and sounds are left for
    // the test to add before it opens the screen.
    std::shared_ptr<HVNoteExhibitor> exhibitorNote() {
        auto note = HVNoteExhibitor::insertInManagedObjectContext(*context);
        note->setExhibitor(exhibitor());
        return note;
    }
    std::shared_ptr<HVNoteEntity> entityNote(const std::string& id = "lns-startups-e1") {
        auto note = HVNoteEntity::insertInManagedObjectContext(*context);
        note->setEntityObject(entity(id));
        return note;
    }
    // The params of the entity module's "note" actions (the demo start-ups have one).
    void setNoteParams(const std::string& params, const std::string& id = "lns-startups-e1") {
        // Each "note" action of the entity's module is rewritten, so the change holds for all
        // entities of that module and a later call replaces the params of an earlier one.
        for (const auto& action : entity(id)->module()->toMany("actions"))
            if (action->attributeValue("type").textOr("") == "note")
                action->setAttributeValue("params", fnd::Value(params));
    }
    // A field of the entity by the id of its description.
    std::shared_ptr<HVField> field(const std::string& descriptionId, const std::string& id = "lns-startups-e1") {
        for (const auto& f : entity(id)->toMany("entityFields")) {
            auto typed = std::dynamic_pointer_cast<HVField>(f);
            if (typed && typed->entityFieldDescription() && typed->entityFieldDescription()->id() == descriptionId)
                return typed;
        }
        // A description the entity has no field for fails the test here with its id, which tells
        // more than the null that follows.
        ADD_FAILURE() << descriptionId;
        return nullptr;
    }
    // Location and length mark the annotated part of the field's text and original repeats that
    // part, so the length has to agree with it: 0 and 7 go with "Problem", which has seven
    // characters.
    std::shared_ptr<HVFieldNote> annotate(const std::shared_ptr<HVNoteEntity>& note, const std::string& descriptionId,
                                          int location, int length, const std::string& original,
                                          std::optional<std::string> text) {
        auto annotation = HVFieldNote::insertInManagedObjectContext(*context);
        // The field is looked up on the default entity, so the note passed in should belong to
        // that one as well.
        annotation->setField(field(descriptionId));
        annotation->setLocationValue(location);
        annotation->setLengthValue(length);
        annotation->setOriginalText(fnd::Value(original));
        // Without a text the attribute stays unset, which makes a bare highlight rather than an
        // annotation with an empty remark.
        if (text)
            annotation->setText(fnd::Value(*text));
        annotation->setNote(note);
        return annotation;
    }
    // A coloured square written as a PNG file in the test's folder.
    std::string pictureFile(const std::string& name, gfx::Color color) {
        gfx::BitmapContext bitmap({82, 82}, 1);
        bitmap.setFillColor(color);
        bitmap.fillRect({0, 0, 82, 82});
        bitmap.setFillColor(gfx::Color::white());
        // The white disc sits in the middle: 21 + 40 = 61, which leaves 21 of the 82 on the far
        // side too.
        bitmap.fillEllipse({21, 21, 40, 40});
        std::string path = (folder / name).string();
        EXPECT_TRUE(bitmap.makeImage()->writePNG(path));
        return path;
    }
    std::shared_ptr<HVNotePicture> addPhoto(const std::shared_ptr<HVNote>& note, const std::string& name,
                                            gfx::Color color, double date) {
        auto photo = HVNotePicture::insertInManagedObjectContext(*context);
        // Only the thumbnail is written to disk. The path of the full picture names a file that is
        // not created here, so a test that opens the picture itself has to write it first.
        photo->setPath(fnd::Value((folder / (name + ".jpg")).string()));
        photo->setThumbnail(fnd::Value(pictureFile(name + "_thumbnail.png", color)));
        // A larger number is a later date, which is what the tests of the photos' order rely on.
        photo->setDate(fnd::Value(fnd::Date(date)));
        note->addPhotosObject(photo);
        return photo;
    }

    // Pushes the note screen over a host screen, as a card does.
    std::shared_ptr<HVNoteViewController> open(const std::shared_ptr<HVNote>& note, std::shared_ptr<HVModule> module,
                                               const std::string& name, const std::string& id) {
        // Host and navigation are made anew at each call, so a test may open several notes in a
        // row, each on its own stack.
        host = std::make_shared<NoteHostScreen>();
        navigation = HVNavigationControllerIPhone::make(host);
        show(navigation);
        auto screen = noteViewControllerWithNote(std::move(module), note, name, id);
        // The push comes after the navigation is shown, and the wait below lets it finish before
        // the test looks at the screen.
        host->pushScreen(screen, host.get());
        driver.wait(1);
        return screen;
    }
    std::shared_ptr<HVNoteViewController> openExhibitorNote(const std::shared_ptr<HVNote>& note) {
        // The id is written out as text and has to match the default of exhibitor(), which is 3.
        return open(note, event->moduleWithName("exhibitor"), exhibitor()->name(), "3");
    }
    std::shared_ptr<HVNoteViewController> openEntityNote(const std::shared_ptr<HVNoteEntity>& note) {
        // Module, name and id are read from the note's own entity, so the note needs its entity
        // object set before this call.
        auto item = note->entityObject();
        return open(note, item->module(), item->name(), item->id());
    }

    // The rows shown, by the image names of their left buttons.
    static std::vector<std::string> rows(const HVNoteViewController& screen) {
        std::vector<std::string> out;
        for (const auto& cell : screen.cells())
            out.push_back(cell->leftButton()->accessibilityLabel());
        return out;
    }
    void leave() {
        // The screen's work on leaving is done within the pop and the wait, so the services' log
        // can be read straight after this returns.
        navigation->popViewController(true);
        driver.wait(1);
    }

    std::shared_ptr<NoteHostScreen> host;
    std::shared_ptr<HVNavigationControllerIPhone> navigation;
};
