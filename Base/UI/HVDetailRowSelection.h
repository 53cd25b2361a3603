// What a tap on a row of a detail screen does (the card screens and the generic entity screen share it), and
// the mail those rows write.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class HVTableViewRow;
class HVTableViewSection;
class HVViewController;
namespace gfx {
class Font;
class Image;
} // namespace gfx
namespace ui {
class MailComposeViewController;
class MailComposeViewControllerDelegate;
class TableViewCell;
class TableView;
struct IndexPath;
enum class MailComposeResult;
} // namespace ui

// The bare recipient of a mail row's link: "mailto:" and any query removed, percent escapes decoded
// ("mailto:ana%40fair.example?subject=Hi" gives "ana@fair.example").
std::string mailRecipientWithURL(const std::string& url);

// The mail composer with the one recipient, the subject and the plain-text body, which hands what it sends
// to the desktop's mail program and keeps drafts in the documents' Drafts folder.
std::shared_ptr<ui::MailComposeViewController> mailComposeViewController(const std::string& recipient,
                                                                        const std::string& subject,
                                                                        const std::string& message);
// Presents the mail composer with the one recipient, the subject and the plain-text body over the screen's
// navigation controller, flipping in, when this device can send mail; nothing otherwise. The delegate, when
// given, hears how it finished and closes it.
void sendEmailTo(HVViewController& screen, const std::string& recipient, const std::string& subject,
                 const std::string& message,
                 std::weak_ptr<ui::MailComposeViewControllerDelegate> delegate = {});
// Presents a mail composer over the screen's navigation controller (or the screen itself).
void presentMailComposer(HVViewController& screen, const std::shared_ptr<ui::MailComposeViewController>& composer);
// Whether this device can hand mail over at all.
bool canSendMail();
// The text key that tells a finished composer's result; none when it was cancelled.
const char* mailResultMessageKey(ui::MailComposeResult result);
// Dismisses the finished composer and tells its result in an alert (none when it was cancelled).
void finishMailComposer(ui::MailComposeViewController& composer, ui::MailComposeResult result);

// The row at the path of the screen's sections:
// - with a link: address and phone rows deselect and hand it to the system; web and file rows open it in a
//   modal web screen that deselects the row when it goes away; mail rows deselect and write to the bare
//   recipient through sendEmail (sendEmailTo with no subject and no message when empty); other rows do
//   nothing and stay selected;
// - else with a block: the screen it makes is pushed from this screen, the row deselected when that screen
//   goes away (at once for a screen that cannot tell); no screen deselects the row;
// - else nothing.
void didSelectDetailRow(HVViewController& screen, const std::vector<std::shared_ptr<HVTableViewSection>>& sections,
                        const std::shared_ptr<ui::TableView>& table, const ui::IndexPath& path,
                        const std::function<void(const std::string& recipient)>& sendEmail = {});

// A plain cell of a detail table: labels of any number of lines in the font on an opaque light grey, a white
// background.
std::shared_ptr<ui::TableViewCell> makeDetailCell(const std::string& identifier, const gfx::Font& font);
// Fills a detail table's cell from its row: a grey selection and a disclosure for a row with a link or a
// block (none otherwise), the row's picture or the one it loads (the placeholder meanwhile), its title and
// indentation.
void configureDetailCell(ui::TableViewCell& cell, const HVTableViewRow& row,
                         const std::shared_ptr<gfx::Image>& placeholder);
