// The visit report form: the visitor chooses an address and what to send, the choices are kept on the visit,
// and the server mails the plan, its notes, the received cards and, if asked, the recordings.
#pragma once

#include "Base/UI/HVFormViewController.h"

#include <memory>
#include <string>

class HVBadgeModule;
class HVNetworkingModule;
class HVProgressAlertView;
class HVReportForm;
class HVVisit;
class HVVisitModule;
namespace net {
class NetworkEngine;
class NetworkOperation;
} // namespace net
namespace ui {
class ProgressView;
}

class HVReportViewController : public HVFormViewController {
public:
    HVReportViewController();
    ~HVReportViewController() override;

    // Makes the form and shows it over the screen on top.
    static std::shared_ptr<HVReportViewController> showReportViewController();

    const std::shared_ptr<HVVisit>& visit() const { return visit_; }
    const std::shared_ptr<HVReportForm>& reportForm() const { return reportForm_; }
    const std::shared_ptr<net::NetworkOperation>& uploadOperation() const { return uploadOperation_; }
    std::shared_ptr<ui::ProgressView> uploadProgressView() const { return uploadProgressView_.lock(); }
    const std::shared_ptr<HVProgressAlertView>& progressAlert() const { return progressAlert_; }

    // The button row: checks the address, keeps the choices on the visit, then sends.
    void submit(ui::FormFieldCell& cell);
    // The form's choices onto the visit (the store is saved later).
    void save();
    void send();
    // The host of the report: the version-3 server's host, port and base path, whatever its scheme.
    static std::string reportHost(const std::string& serverAddress);

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void fillForm();
    void fillModuleChoices();
    void uploadEnded(bool succeeded);
    void forgetUpload();

    std::shared_ptr<HVVisit> visit_;
    std::shared_ptr<HVVisitModule> visitModule_;
    std::shared_ptr<HVNetworkingModule> networkingModule_;
    std::shared_ptr<HVBadgeModule> badgeModule_;
    std::shared_ptr<HVReportForm> reportForm_;
    std::shared_ptr<net::NetworkEngine> networkEngine_;
    std::shared_ptr<net::NetworkOperation> uploadOperation_;
    std::shared_ptr<HVProgressAlertView> progressAlert_;
    std::weak_ptr<ui::ProgressView> uploadProgressView_;
};
