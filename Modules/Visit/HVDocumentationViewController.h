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

    const std::string& name() const { return m_name; }
    const std::optional<std::int64_t>& identifier() const { return m_identifier; }
    void setIdentifier(std::optional<std::int64_t> identifier) { m_identifier = identifier; }
    const std::string& mean() const { return m_mean; }
    void setMean(std::string mean) { m_mean = std::move(mean); }
    const std::string& type() const { return m_type; }
    void setType(std::string type) { m_type = std::move(type); }
    const std::shared_ptr<HVDocumentationForm>& documentationForm() const { return m_form; }
    // The request while it runs.
    const std::shared_ptr<HVConnection>& connection() const { return m_connection; }

    // The button row: checks the address, then sends.
    void submit(ui::FormFieldCell& cell);
    void send();

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

private:
    class Answer;
    void connectionDidFinishLoading(HVConnection& connection);
    void connectionDidFail(HVConnection& connection);

    std::string m_name;
    std::optional<std::int64_t> m_identifier;
    std::string m_mean;
    std::string m_type;
    std::shared_ptr<HVDocumentationForm> m_form;
    std::shared_ptr<HVBadgeModule> m_badgeModule;
    std::shared_ptr<HVNetworkingModule> m_networkingModule;
    std::shared_ptr<HVVisitModule> m_visitModule;
    std::shared_ptr<HVConnection> m_connection;
};
