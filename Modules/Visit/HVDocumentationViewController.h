// The documentation request: the visitor asks an exhibitor, by e-mail through the server, for its
// documentation, from the card's button ("SHEET") or a scanned code ("QRCODE").
#pragma once

#include "Base/UI/HVDocumentationOpener.h"
#include "Base/UI/HVFormViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class HVBadgeModule;
class HVConnection;
class HVDocumentationForm;
class HVNetworkingModule;
class HVVisitModule;
namespace net {
struct Error;
}

class HVDocumentationViewController : public HVFormViewController {
public:
    explicit HVDocumentationViewController(std::string name = {});
    ~HVDocumentationViewController() override;

    // Makes the form for the item and shows it over the screen on top.
    static std::shared_ptr<HVDocumentationViewController>
    showDocumentationViewController(const HVDocumentationRequest& request);

    const std::string& name() const { return name_; }
    const std::optional<std::int64_t>& identifier() const { return identifier_; }
    void setIdentifier(std::optional<std::int64_t> identifier) { identifier_ = identifier; }
    const std::string& mean() const { return mean_; }
    void setMean(std::string mean) { mean_ = std::move(mean); }
    const std::string& type() const { return type_; }
    void setType(std::string type) { type_ = std::move(type); }
    const std::shared_ptr<HVDocumentationForm>& documentationForm() const { return form_; }
    // The request while it runs.
    const std::shared_ptr<HVConnection>& connection() const { return connection_; }

    // The button row: checks the address, then sends.
    void submit(ui::FormFieldCell& cell);
    void send();

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

private:
    class Answer;
    void connectionDidFinishLoading(HVConnection& connection);
    void connectionDidFail(HVConnection& connection);

    std::string name_;
    std::optional<std::int64_t> identifier_;
    std::string mean_;
    std::string type_;
    std::shared_ptr<HVDocumentationForm> form_;
    std::shared_ptr<HVBadgeModule> badgeModule_;
    std::shared_ptr<HVNetworkingModule> networkingModule_;
    std::shared_ptr<HVVisitModule> visitModule_;
    std::shared_ptr<HVConnection> connection_;
};
