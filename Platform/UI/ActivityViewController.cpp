/*
 * Offers an action sheet with what can be done to a list of pictures and carries out the choice.
 * Control runs from presentFrom through the sheet's dismiss callback to performActivity or cancel,
 * and each of these paths ends in finish, which reports once and releases the object. Saving ends
 * within the call, while mail ends later, when the composer tells its delegate. A maker shared by
 * the whole process supplies the composer, and Mail is left out of the sheet until one is set.
 */
#include "Platform/UI/ActivityViewController.h"
#include "Platform/Foundation/Weak.h"

#include "Platform/Device/MailComposer.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/MailComposeViewController.h"
#include "Platform/UI/ViewController.h"

#include <filesystem>
#include <fstream>

namespace ui {

namespace {

// A function-local static is built on first use, so the maker can be set from any start-up code
// without depending on initialisation order.
ActivityViewController::MailComposerMaker& mailComposerMaker() {
    static ActivityViewController::MailComposerMaker maker;
    return maker;
}

// The bytes go to a ".part" file that is renamed at the end, so the final name never shows a
// half-written picture. An error from creating the folder is not checked on its own, since opening
// the file then fails and returns false.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), code);
    std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    std::filesystem::rename(partial, path, code);
    return !code;
}

// Hears how the mail composer ended.
class MailFinish : public MailComposeViewControllerDelegate {
public:
    std::function<void(MailComposeResult)> finished;
    void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller,
                                                  MailComposeResult result) override {
        controller.dismissViewController(true);
        if (finished)
            finished(result);
    }
};

} // namespace

ActivityViewController::ActivityViewController(std::vector<gfx::ImagePtr> items) : items_(std::move(items)) {}

ActivityViewController::~ActivityViewController() = default;

void ActivityViewController::setMailComposerMaker(MailComposerMaker maker) {
    mailComposerMaker() = std::move(maker);
}

std::vector<std::string> ActivityViewController::activityTypes() const {
    std::vector<std::string> types;
    bool picture = !items_.empty() && items_.front();
    if (picture)
        types.push_back(ActivityType::SaveToCameraRoll);
    if (mailComposerMaker() && device::MailComposer::canSendMail())
        types.push_back(ActivityType::Mail);
    return types;
}

std::string ActivityViewController::titleOfActivity(const std::string& type) {
    if (type == ActivityType::SaveToCameraRoll)
        return "Save to Pictures";
    if (type == ActivityType::Mail)
        return "Mail";
    return type;
}

void ActivityViewController::presentFrom(ViewController& presenter) {
    // The presenter must already be owned by a shared_ptr. It is held weakly, so an open sheet
    // does not keep its screen alive.
    presenter_ = std::static_pointer_cast<ViewController>(presenter.shared_from_this());
    auto types = activityTypes();
    std::vector<std::string> titles;
    for (const auto& type : types)
        titles.push_back(titleOfActivity(type));
    sheet_ = ActionSheet::make("", "Cancel", "", titles);
    // The caller may drop its own pointer once the sheet is up; this self-reference holds the
    // object until finish hands it to the run loop.
    keepAlive_ = shared_from_this();
    std::weak_ptr<ActivityViewController> weak = weak_from_this();
    // The sheet belongs to this object, so a strong capture here would form a cycle.
    sheet_->onDismiss = [weak, types](ActionSheet& sheet, int index) {
        auto self = weak.lock();
        if (!self)
            return;
        std::string title = sheet.buttonTitleAtIndex(index);
        self->sheet_.reset();
        // The choice is matched by title, not by index, and the cancel index is ruled out first.
        // With both activities offered, Cancel is button 2.
        for (const auto& type : types)
            if (index != sheet.cancelButtonIndex() && titleOfActivity(type) == title) {
                self->performActivity(type);
                return;
            }
        self->cancel();
    };
    auto view = presenter.view();
    if (view)
        sheet_->showInView(*view);
}

void ActivityViewController::performActivity(const std::string& type) {
    if (type == ActivityType::SaveToCameraRoll) {
        bool saved = false;
        if (!items_.empty() && items_.front()) {
            std::string path = savedPicturePath();
            saved = writeFile(path, items_.front()->jpegData(0.9));
            if (!saved)
                fnd::log("Could not save the picture to {}", path);
        }
        finish(type, saved);
    } else if (type == ActivityType::Mail) {
        sendMail();
    } else {
        finish(type, false);
    }
}

void ActivityViewController::sendMail() {
    auto presenter = presenter_.lock();
    if (!presenter || !mailComposerMaker()) {
        finish(ActivityType::Mail, false);
        return;
    }
    composer_ = mailComposerMaker()();
    if (!composer_) {
        finish(ActivityType::Mail, false);
        return;
    }
    // The number follows the position in items_: the first is picture.jpg, the second
    // picture2.jpg. A null second item is skipped and the third is still picture3.jpg.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i])
            composer_->addAttachmentData(items_[i]->jpegData(0.9), "image/jpeg",
                                         "picture" + (i ? std::to_string(i + 1) : std::string()) + ".jpg");
    auto delegate = std::make_shared<MailFinish>();
    // Only Sent counts as completed; any other result reports Mail with false.
    delegate->finished = fnd::bindWeak(this, [](ActivityViewController& self, MailComposeResult result) {
        self.finish(ActivityType::Mail, result == MailComposeResult::Sent);
    });
    mailDelegate_ = delegate;
    composer_->setMailComposeDelegate(delegate);
    presenter->presentViewController(composer_, true);
}

void ActivityViewController::cancel() {
    finish({}, false);
}

void ActivityViewController::finish(const std::string& type, bool completed) {
    if (finished_)
        return;
    // Set before the handler runs, so a handler that calls cancel or performActivity cannot bring
    // a second report.
    finished_ = true;
    if (completionHandler)
        completionHandler(type, completed);
    // The composer may still be on its way out of its own call: let go later.
    fnd::RunLoop::main().post([keep = std::move(keepAlive_)] {});
}

std::string ActivityViewController::savedPicturePath() {
    return (std::filesystem::path(fnd::picturesDirectory()) / (fnd::makeUuidString() + ".jpg")).string();
}

} // namespace ui
