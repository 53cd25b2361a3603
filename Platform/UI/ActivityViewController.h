// The share sheet: what this desktop can do with a picture (save it to the user's Pictures folder, send it
// by mail), offered in an action sheet over a screen. It tells how it ended: the activity chosen and whether
// it completed, or no activity when the user cancelled.
#pragma once

#include "Platform/Graphics/Image.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class ActionSheet;
class MailComposeViewController;
class ViewController;

// The activity types a completion reports. The desktop performs the first two; the others name the
// social and message services a caller may tell apart.
namespace ActivityType {
inline constexpr const char* SaveToCameraRoll = "activity.SaveToCameraRoll";
inline constexpr const char* Mail = "activity.Mail";
inline constexpr const char* Message = "activity.Message";
inline constexpr const char* PostToFacebook = "activity.PostToFacebook";
inline constexpr const char* PostToTwitter = "activity.PostToTwitter";
inline constexpr const char* PostToWeibo = "activity.PostToWeibo";
inline constexpr const char* PostToFlickr = "activity.PostToFlickr";
inline constexpr const char* PostToVimeo = "activity.PostToVimeo";
inline constexpr const char* PostToTencentWeibo = "activity.PostToTencentWeibo";
inline constexpr const char* AirDrop = "activity.AirDrop";
} // namespace ActivityType

class ActivityViewController : public std::enable_shared_from_this<ActivityViewController> {
public:
    explicit ActivityViewController(std::vector<gfx::ImagePtr> items);
    ~ActivityViewController();

    // The activity type (empty when cancelled) and whether it completed.
    using Completion = std::function<void(const std::string& activityType, bool completed)>;
    Completion completionHandler;

    // The mail composer the Mail activity fills and presents; without one (or when this desktop cannot
    // send mail) Mail is not offered. The application sets the one that hands mail to the desktop.
    using MailComposerMaker = std::function<std::shared_ptr<MailComposeViewController>()>;
    static void setMailComposerMaker(MailComposerMaker maker);

    // The activities offered, in the sheet's order.
    std::vector<std::string> activityTypes() const;
    static std::string titleOfActivity(const std::string& type);

    // Shows the sheet over the screen's view; the sheet keeps itself alive until it ends.
    void presentFrom(ViewController& presenter);
    bool isPresented() const { return sheet_ != nullptr; }
    // What the sheet's buttons do.
    void performActivity(const std::string& type);
    void cancel();

    // The file a picture is saved to in the Pictures folder: a new name each time.
    static std::string savedPicturePath();

private:
    void finish(const std::string& type, bool completed);
    void sendMail();

    std::vector<gfx::ImagePtr> items_;
    std::weak_ptr<ViewController> presenter_;
    std::shared_ptr<ActionSheet> sheet_;
    std::shared_ptr<ActivityViewController> keepAlive_;
    std::shared_ptr<MailComposeViewController> composer_;
    std::shared_ptr<void> mailDelegate_;
    bool finished_ = false;
};

} // namespace ui
