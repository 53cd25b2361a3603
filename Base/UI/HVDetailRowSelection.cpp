/*
 * Builds the rows of detail screens and carries out what a tap on them does. A row with an address
 * opens it according to its type, in the system, a web screen or a mail form; a row without one
 * runs its block and shows the screen that the block returns. The mail functions form one path:
 * recipient from the link, composer with its send and draft handlers, presentation, then the
 * message for the result. A row that leads to another screen stays selected until that screen is
 * destroyed, while other handled taps deselect it at once.
 */
#include "Base/UI/HVDetailRowSelection.h"

#include "Base/Core/LinkURL.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVTableViewCell.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Base/UI/HVViewController.h"
#include "Base/UI/HVWebViewController.h"
#include "Base/UI/SmallControls.h"
#include "Platform/Device/MailComposer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/IndexPath.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/MailComposeViewController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TableView.h"

#include <cctype>

// Reduces a mail link to its recipient: "MAILTO:a%2Bb?subject=Hi" gives "a+b". Text without the
// scheme passes through the same steps, so a bare recipient works too.
std::string mailRecipientWithURL(const std::string& url) {
    std::string text = url;
    static const std::string scheme = "mailto:";
    if (text.size() >= scheme.size()) {
        bool same = true;
        // The cast matters because tolower is undefined for negative char values, which non-ASCII
        // bytes can be.
        for (std::size_t i = 0; i < scheme.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(text[i])) == scheme[i];
        if (same)
            text.erase(0, scheme.size());
    }
    // Cut before decoding, so that an encoded question mark in the recipient is not taken for the
    // start of the query.
    if (auto query = text.find('?'); query != std::string::npos)
        text.erase(query);
    // Text that cannot be decoded is used as it stands.
    return percentDecoded(text).value_or(text);
}

std::shared_ptr<ui::MailComposeViewController> mailComposeViewController(const std::string& recipient,
                                                                        const std::string& subject,
                                                                        const std::string& message) {
    auto composer = ui::MailComposeViewController::make();
    // The handlers read the form when they run, so what the user has edited is sent, not the
    // initial values. They capture nothing, so the composer does not keep itself alive through
    // them.
    composer->sendHandler = [](const ui::MailComposeViewController& form) {
        device::MailMessage message{form.recipient(), form.subject(), form.messageBody(), {}};
        for (const auto& attachment : form.attachments())
            message.attachments.push_back({attachment.data, attachment.mimeType, attachment.fileName});
        return device::MailComposer::send(message);
    };
    composer->draftHandler = [](const ui::MailComposeViewController& form) {
        return device::MailComposer::saveDraft({form.recipient(), form.subject(), form.messageBody(), {}});
    };
    composer->setToRecipient(recipient);
    composer->setSubject(subject);
    composer->setMessageBody(message);
    return composer;
}

// Does nothing, without a message, when the device cannot send mail; callers that want to tell the
// user check canSendMail first.
void sendEmailTo(HVViewController& screen, const std::string& recipient, const std::string& subject,
                 const std::string& message, std::weak_ptr<ui::MailComposeViewControllerDelegate> delegate) {
    if (!device::MailComposer::canSendMail())
        return;
    auto composer = mailComposeViewController(recipient, subject, message);
    // An empty or expired delegate is not set, which leaves the composer with the delegate it was
    // made with.
    if (!delegate.expired())
        composer->setMailComposeDelegate(std::move(delegate));
    composer->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
    presentMailComposer(screen, composer);
}

std::shared_ptr<ui::TableViewCell> makeDetailCell(const std::string& identifier, const gfx::Font& font) {
    auto cell = std::make_shared<HVTableViewCell>(ui::TableViewCellStyle::Default, identifier);
    // The labels let the row show through: an opaque grey of their own stood out as a block across the row,
    // between the icon and the chevron, and hid the row's separator under them.
    for (ui::Label* label : {&cell->textLabel(), cell->detailTextLabel()}) {
        if (!label)
            continue;
        label->setBackgroundColor(gfx::Color::clear());
        label->setOpaque(false);
        label->setFont(font);
        // Zero lines means no limit, so long texts wrap instead of being cut.
        label->setNumberOfLines(0);
    }
    cell->setBackgroundColor(gfx::Color::white());
    return cell;
}

// Writes each property in both cases, since a reused cell still carries the previous row's
// chevron, picture and indentation.
void configureDetailCell(ui::TableViewCell& cell, const HVTableViewRow& row, const std::shared_ptr<gfx::Image>& placeholder) {
    bool acts = !row.url().empty() || static_cast<bool>(row.block());
    cell.setSelectionStyle(acts ? ui::TableViewCellSelectionStyle::Gray : ui::TableViewCellSelectionStyle::None);
    cell.setAccessoryType(acts ? ui::TableViewCellAccessoryType::DisclosureIndicator
                               : ui::TableViewCellAccessoryType::None);
    // The loader takes a shared pointer, but the cell gives a reference, so the pointer is
    // recovered from the view itself; the view must be owned by a shared_ptr.
    auto imageView = std::static_pointer_cast<ui::ImageView>(cell.imageView().shared_from_this());
    // The row's own picture wins over one to load; with neither, the old picture is cleared.
    if (row.image())
        imageView->setImage(row.image());
    else if (!row.imageToLoad().empty())
        hv_setImageWithURL(imageView, row.imageToLoad(), placeholder);
    else
        imageView->setImage(nullptr);
    cell.textLabel().setText(row.title());
    cell.setIndentationLevel(static_cast<int>(row.indentationLevel()));
    cell.setIndentationWidth(row.indentationWidth());
}

void presentMailComposer(HVViewController& screen, const std::shared_ptr<ui::MailComposeViewController>& composer) {
    if (auto navigation = screen.navController())
        navigation->presentViewController(composer, true);
    else
        screen.presentViewController(composer, true);
}

bool canSendMail() {
    return device::MailComposer::canSendMail();
}

// Null means that there is nothing to tell the user, as after cancelling; the last return covers
// values outside the enumeration.
const char* mailResultMessageKey(ui::MailComposeResult result) {
    switch (result) {
    case ui::MailComposeResult::Cancelled:
        return nullptr;
    case ui::MailComposeResult::Saved:
        return "global_send_email_draft";
    case ui::MailComposeResult::Sent:
        return "global_send_email_success";
    case ui::MailComposeResult::Failed:
        return "global_send_email_failed";
    }
    return nullptr;
}

void finishMailComposer(ui::MailComposeViewController& composer, ui::MailComposeResult result) {
    composer.dismissViewController(true);
    const char* key = mailResultMessageKey(result);
    if (!key)
        return;
    // The empty list adds no further buttons, so OK is the only one.
    auto alert = std::make_shared<HVAlertView>("", fnd::localizedString(key), fnd::localizedString("global_ok"),
                                               std::vector<std::string>{});
    alert->show();
}

void didSelectDetailRow(HVViewController& screen, const std::vector<std::shared_ptr<HVTableViewSection>>& sections,
                        const std::shared_ptr<ui::TableView>& table, const ui::IndexPath& path,
                        const std::function<void(const std::string& recipient)>& sendEmail) {
    // Negative indices are ruled out before the sizes are compared and the vectors indexed; a null
    // section or row ends the tap as well.
    if (path.section < 0 || path.section >= static_cast<int>(sections.size()) || !sections[path.section])
        return;
    const auto& rows = sections[path.section]->rows;
    if (path.row < 0 || path.row >= static_cast<int>(rows.size()) || !rows[path.row])
        return;
    // A copy of the pointer keeps the row alive even if the code run below rebuilds the sections.
    std::shared_ptr<HVTableViewRow> row = rows[path.row];
    auto deselect = [&] {
        if (table)
            table->deselectRowAtIndexPath(path, true);
    };

    // The address takes precedence: a row that has both an address and a block never runs its
    // block, because this branch always returns.
    if (!row->url().empty()) {
        switch (row->type()) {
        case HVTableViewRowTypeAddress:
        case HVTableViewRowTypePhone:
        case HVTableViewRowTypeContactPhone:
            deselect();
            ui::Application::shared().openURL(row->url());
            break;
        case HVTableViewRowTypeWeb:
        case HVTableViewRowTypeFile: {
            auto web = std::make_shared<HVWebViewController>();
            web->setModule(screen.module());
            web->setUrl(row->url());
            web->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
            // The row is not deselected here; the web screen is given the path and table to do so
            // when it goes away.
            web->onDeallocDeselectRowAtIndexPath(path, table);
            screen.presentModal(web);
            break;
        }
        case HVTableViewRowTypeEmail:
        case HVTableViewRowTypeContactEmail: {
            deselect();
            std::string recipient = mailRecipientWithURL(row->url());
            // A screen can supply its own way to send, for instance with a subject; otherwise a
            // form with empty subject and message opens.
            if (sendEmail)
                sendEmail(recipient);
            else
                sendEmailTo(screen, recipient, "", "");
            break;
        }
        default:
            // A fax row, text and the screens' own rows: nothing, and the row stays selected.
            break;
        }
        return;
    }

    if (row->block()) {
        auto next = row->block()();
        // A block may do its work itself and return no screen; then only the selection is left to
        // clear.
        if (!next) {
            deselect();
            return;
        }
        if (auto hv = std::dynamic_pointer_cast<HVViewController>(next)) {
            std::weak_ptr<ui::TableView> weakTable = table;
            // Runs long after this function has returned, so it holds copies; the weak table keeps
            // the pushed screen from extending the table's life.
            hv->onDealloc = [weakTable, path](HVViewController&) {
                if (auto t = weakTable.lock())
                    t->deselectRowAtIndexPath(path, true);
            };
        } else {
            // Other controllers lack the onDealloc hook, so the row is deselected now.
            deselect();
        }
        screen.pushScreen(next, &screen);
    }
}
