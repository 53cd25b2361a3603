// The camera screen that reads QR codes and other barcodes and acts on what it reads: web pages, a mail,
// call or text message after a confirmation, the event's own links (items added to the visit plan and
// their cards, maps, votes, web pages) and contact cards stored among the received ones. It reads one code
// at a time: after each code no result is taken until the action is over and reading resumes. Always shown
// modally, in its own modal navigation controller.
#pragma once

#include "Base/UI/HVViewController.h"
#include "Modules/Networking/BarcodeText.h"
#include "Platform/Device/BarcodeCapture.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/MailComposeViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVConnection;
class HVVisit;
class HVVisitModule;
namespace ui {
class CameraPreviewView;
class ProgressOverlay;
} // namespace ui

// The viewfinder over the camera's picture: a centred square, the area around it dimmed.
class HVBarCodeOverlayView : public ui::View {
public:
    explicit HVBarCodeOverlayView(const ui::Rect& frame = {});
    // The square: the smaller side of the view less 20 points, centred.
    ui::Rect viewfinderRect() const;
    // A new size draws again.
    void layoutSubviews() override;
    void drawRect(gfx::Context& context, const ui::Rect& rect) override;
    std::string className() const override { return "HVBarCodeOverlayView"; }
};

// The alerts of the reader, told apart by their tag when they are dismissed.
enum HVBarCodeAlertTag : long {
    HVBarCodeAlertTagMailResult = 0,
    HVBarCodeAlertTagUnknown = 1,
    HVBarCodeAlertTagConfirmation = 2,
    HVBarCodeAlertTagVoteConfirmation = 3,
    HVBarCodeAlertTagVoteAnswer = 4,
};

class HVBarCodeViewController : public HVViewController,
                                public device::BarcodeCaptureDelegate,
                                public ui::AlertViewDelegate,
                                public ui::MailComposeViewControllerDelegate {
public:
    HVBarCodeViewController();
    ~HVBarCodeViewController() override;

    const std::string& barCodeString() const { return barCodeString_; }
    device::BarcodeCapture* capture() const { return capture_.get(); }
    bool torch() const { return torch_; }
    std::shared_ptr<HVBarCodeOverlayView> overlayView() const { return overlayView_.lock(); }
    const std::shared_ptr<ui::CameraPreviewView>& previewView() const { return previewView_; }
    const std::shared_ptr<HVConnection>& connection() const { return connection_; }
    const std::shared_ptr<ui::ProgressOverlay>& hud() const { return hud_; }
    const std::shared_ptr<HVVisitModule>& visitModule() const { return visitModule_; }
    const std::shared_ptr<HVVisit>& visit() const { return visit_; }
    // The vote waiting for its confirmation (kept after it is sent).
    const std::string& data() const { return data_; }
    bool acceptResult() const { return acceptResult_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(ui::Orientation orientation, double duration) override;
    void goBack() override;

    // The preview's transform and the decoder's rotation for the interface orientation.
    void adjustOrientation(ui::Orientation orientation);
    // The torch button's action.
    void switchLight();

    // The dispatch of a decoded result.
    void captureResult(device::BarcodeCapture& capture, const device::BarcodeResult& result) override;
    void captureSize(device::BarcodeCapture&, int, int) override {}

    // Alerts: unknown code (tag 1), error (tag 1), confirmation (tag 2), and the message that closes itself
    // and the reader after 3 seconds.
    void displayUnknownQRCodeAlert(const std::string& text);
    void displayErrorAlertWithTitle(const std::string& title, const std::string& message);
    void displayConfirmationAlertWithTitle(const std::string& title, const std::string& message);
    void showAlertViewWithMessage(const std::string& message);
    void dismissAlertView(const std::shared_ptr<ui::AlertView>& alert);
    void didDismissWithButtonIndex(ui::AlertView& alert, int index) override;
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                  ui::MailComposeResult result) override;

    void presentResultForHTTPString(const std::string& text);

    // The event's links (HVBarCodeLinks.cpp): true when the query was taken.
    bool presentResultForSarvikString(const std::string& query);
    void sendSarvikStats(const barcodetext::EventLink& link);
    void sendVote();

    // Contact texts (HVScannedContacts.cpp).
    void presentResultForMeCardString(const std::string& text);
    void presentResultForVCardString(const std::string& text);
    void presentResultForSarvikBase64EncodedString(const std::string& value);

private:
    class VoteAnswer;

    void resumeReading();
    void stopReading();
    void performConfirmedAction();
    void showAlert(std::shared_ptr<ui::AlertView> alert, long tag);
    void presentWebPage(const std::string& url);
    // The reader goes and the screen is pushed on the application's root navigation controller.
    void closeAndPush(const std::shared_ptr<ui::ViewController>& screen);

    void presentResultForSarvikItem(const barcodetext::EventLink& link, const std::string& module);
    void presentResultForSarvikMap(const barcodetext::EventLink& link);
    void presentResultForSarvikInteractivity(const barcodetext::EventLink& link);
    void presentResultForSarvikURL(const barcodetext::EventLink& link);
    void connectionDidFinishLoading(HVConnection& connection);
    void connectionDidFail(HVConnection& connection);

    // Stores the card the fields give, unless it holds nothing or is stored already; none: a text too long
    // to be read.
    void storeCard(const std::optional<std::vector<cardtext::Field>>& read);

    std::string barCodeString_;
    std::unique_ptr<device::BarcodeCapture> capture_;
    bool torch_ = false;
    std::weak_ptr<HVBarCodeOverlayView> overlayView_;
    std::shared_ptr<ui::CameraPreviewView> previewView_;
    std::shared_ptr<HVConnection> connection_;
    std::shared_ptr<ui::ProgressOverlay> hud_;
    std::shared_ptr<HVVisitModule> visitModule_;
    std::shared_ptr<HVVisit> visit_;
    std::string data_;
    bool acceptResult_ = true;
    // A screen presented over others hears of rotations from the screen itself.
    std::size_t orientationObserver_ = 0;
};
