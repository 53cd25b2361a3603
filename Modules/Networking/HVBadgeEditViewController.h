// The form in which visitors type the number of their event badge: the number is looked up at the
// organiser's badge service that the event's "badge" module names (address, method, fixed parameters, the
// parameter of the number, the kind of answer), and a "techevent" answer fills the holder's name, number,
// company, e-mail and phone into the badge module before the form closes.
#pragma once

#include "Base/UI/HVFormViewController.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Foundation/XMLReader.h"

#include <memory>
#include <optional>
#include <string>

class HVBadgeEditViewController;
class HVBadgeForm;
class HVBadgeModule;
class HVConnection;
template <class Form> class FormAnswer;
class HVVisitModule;

class HVBadgeEditViewControllerDelegate {
public:
    virtual ~HVBadgeEditViewControllerDelegate() = default;
    // The badge is stored; the form is still shown and closes next.
    virtual void didSubmitBadgeNumber(HVBadgeEditViewController& form, const std::string& number) = 0;
};

class HVBadgeEditViewController : public HVFormViewController, public fnd::XMLReaderDelegate {
public:
    HVBadgeEditViewController();
    ~HVBadgeEditViewController() override;

    // Makes the form with the delegate and shows it over the screen on top.
    static std::shared_ptr<HVBadgeEditViewController>
    showBadgeEditViewControllerWithDelegate(std::weak_ptr<HVBadgeEditViewControllerDelegate> delegate);

    void setDelegate(std::weak_ptr<HVBadgeEditViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<HVBadgeForm>& badgeForm() const { return badgeForm_; }
    const std::shared_ptr<HVBadgeModule>& badgeModule() const { return badgeModule_; }
    const std::shared_ptr<HVVisitModule>& visitModule() const { return visitModule_; }
    // The lookup while it runs.
    const std::shared_ptr<HVConnection>& connection() const { return connection_; }

    // An empty number is proposed from the signed-in visit account, else from the networking identity.
    void fillForm();
    void fillFormWithVisitModule();
    void fillFormWithIdentityPlist(const fnd::Value& identity);
    void fillFormWithStandardizedUser(const fnd::Value& user);

    // The button row: an empty number is refused, any other looked up.
    void submit(ui::FormFieldCell& cell);
    void send();
    // A "techevent" answer: a refusal, XML that does not read, or the six fields of the badge.
    void parseTechEventString(const std::string& answer);
    void showError();

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    void didStartElement(const std::string& name,
                         const std::map<std::string, std::string>& attributes) override;
    void foundCharacters(const std::string& text) override;
    void didEndElement(const std::string& name) override;

private:
    friend class FormAnswer<HVBadgeEditViewController>;
    void connectionDidFinishLoading(HVConnection& connection);
    void connectionDidFail(HVConnection& connection);
    // Six fields fill the badge module, then the form closes; any other count is ignored.
    void takeFields(const std::string& text);

    std::weak_ptr<HVBadgeEditViewControllerDelegate> delegate_;
    std::shared_ptr<HVBadgeForm> badgeForm_;
    std::shared_ptr<HVBadgeModule> badgeModule_;
    std::shared_ptr<HVVisitModule> visitModule_;
    std::shared_ptr<HVConnection> connection_;
    // The text of the answer's "string" element while it is read.
    std::optional<std::string> currentString_;
    bool finished_ = false;
};
