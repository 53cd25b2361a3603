/*
 * Runs the camera reader as a cycle: a decoded text is taken once, classified by barcodetext::read
 * and handed to a web page, an alert or a contact handler. Two things carry the cycle,
 * acceptResult_ and the running capture: captureResult clears the flag and stops the capture, and
 * resumeReading restores both. A confirmed action is not given the reading but parses
 * barCodeString_ again, so that text must stay unchanged while its alert is up. Appearing connects
 * the delegate, the preview and the orientation observer, and stopReading takes them away again.
 */
#include "Modules/Networking/HVBarCodeViewController.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/Network/HVConnection.h"
#include "Base/UI/HVDetailRowSelection.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVWebViewController.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Device/CaptureDevice.h"
#include "Platform/Device/MailComposer.h"
#include "Platform/Device/SystemSound.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/CameraPreviewView.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/Popover.h"

#include <algorithm>
#include <numbers>

// MARK: Viewfinder

HVBarCodeOverlayView::HVBarCodeOverlayView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::clear());
    // Together with the clear background this lets the camera's picture show through, and with
    // interaction off the view takes no touches itself.
    setOpaque(false);
    setUserInteractionEnabled(false);
}

ui::Rect HVBarCodeOverlayView::viewfinderRect() const {
    double width = frame().width(), height = frame().height();
    // A view of 320 by 480 gives a side of 300 and a square at (10, 90).
    double side = std::min(width, height) - 20;
    return {(width - side) / 2, (height - side) / 2, side, side};
}

void HVBarCodeOverlayView::layoutSubviews() {
    ui::View::layoutSubviews();
    setNeedsDisplay();
}

void HVBarCodeOverlayView::drawRect(gfx::Context& context, const ui::Rect&) {
    const ui::Rect square = viewfinderRect();
    const double width = frame().width(), height = frame().height();
    context.setFillColor(gfx::Color::rgb(0.15, 0.15, 0.15, 0.25));
    // The side bands take the full height and the other two only the square's width, so they never
    // overlap; with a translucent fill an overlap would show as a darker patch. In a 320 by 480
    // view the left band is 10 by 480 and the top one 300 by 90. The outline comes last so that
    // the bands do not tint it.
    context.fillRect({0, 0, square.minX(), height});
    context.fillRect({square.maxX(), 0, width - square.maxX(), height});
    context.fillRect({square.minX(), 0, square.width(), square.minY()});
    context.fillRect({square.minX(), square.maxY(), square.width(), height - square.maxY()});
    context.setStrokeColor(gfx::Color::white());
    context.setLineWidth(1);
    context.strokeRect(square);
}

// MARK: Reader

HVBarCodeViewController::HVBarCodeViewController() {
    // Without an event or a visit module both members stay null, and setModule is given null. The
    // visit is fetched once here, so code using visit_ must allow for null and for its being the
    // one of construction time.
    if (auto ev = event()) {
        visitModule_ = std::dynamic_pointer_cast<HVVisitModule>(ev->moduleWithName("visit"));
        if (visitModule_)
            visit_ = visitModule_->visit();
    }
    setModule(visitModule_);
    setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    analytics.xitiSubsite = 13;
    analytics.xitiPage = "Lecture";
}

HVBarCodeViewController::~HVBarCodeViewController() {
    // Covers a screen destroyed without having disappeared. After viewWillDisappear both fields
    // are already empty, so nothing is cancelled or removed twice.
    if (connection_)
        connection_->cancel();
    if (orientationObserver_)
        ui::Screen::main().removeChangeObserver(orientationObserver_);
}

void HVBarCodeViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto content = mainView() ? mainView()->contentView() : nullptr;
    if (content) {
        auto overlay = std::make_shared<HVBarCodeOverlayView>(content->bounds());
        overlay->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        content->addSubview(overlay);
        overlayView_ = overlay;
    }
    navigationItem().setRightBarButtonItem(nullptr);
    capture_ = std::make_unique<device::BarcodeCapture>();
    capture_->setCamera(device::CaptureDevices::defaultDevice(device::CapturePosition::Back));
    previewView_ = std::make_shared<ui::CameraPreviewView>();
    std::weak_ptr<ui::CameraPreviewView> preview = previewView_;
    // The observer holds the preview weakly, so a frame delivered late cannot keep it alive. The
    // superview test drops frames while the preview is out of the view tree, as it is before
    // viewDidAppear and after stopReading.
    capture_->setFrameObserver([preview](const device::CameraFramePtr& frame) {
        if (auto view = preview.lock(); view && view->superview())
            view->setImage(frame->image());
    });
    // The button exists only for a camera with a torch, and starts as "light-off" to match the
    // initial torch_. Its action binds the controller weakly, since the controller's navigation
    // item owns the button and a strong reference would close a cycle.
    if (capture_->hasTorch()) {
        auto item =
            ui::BarButtonItem::make(ui::imageNamed("light-off"), ui::BarButtonItemStyle::Bordered,
                                    fnd::bindWeak(this, [](HVBarCodeViewController& self,
                                                           ui::BarButtonItem&) { self.switchLight(); }));
        item->setAccessibilityLabel("light-off");
        navigationItem().setRightBarButtonItem(item);
    }
}

void HVBarCodeViewController::viewWillAppear(bool animated) {
    HVViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController())
        navigation->navigationBar().setTranslucent(true);
}

void HVBarCodeViewController::viewDidAppear(bool animated) {
    HVViewController::viewDidAppear(animated);
    adjustOrientation(ui::Screen::main().orientation());
    auto content = mainView() ? mainView()->contentView() : nullptr;
    if (content)
        previewView_->setFrame(content->bounds());
    // This pointer shares the controller's ownership but points at its delegate base, so no second
    // reference count is created for the same object. stopReading sets the delegate back to null.
    capture_->setDelegate(std::shared_ptr<device::BarcodeCaptureDelegate>(shared_from_this(), this));
    if (content) {
        previewView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        // Index 0 puts the preview beneath the overlay, which viewDidLoad has already added;
        // appended at the end it would cover the viewfinder.
        content->insertSubview(previewView_, 0);
    }
    // An id of 0 means no observer. The test keeps a repeated appearance from registering a second
    // one, whose id would replace the first and leave that one impossible to remove. The callback
    // holds the controller weakly because the main screen outlives it.
    if (!orientationObserver_) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        orientationObserver_ = ui::Screen::main().addChangeObserver([weak] {
            if (auto self = std::static_pointer_cast<HVBarCodeViewController>(weak.lock()))
                self->adjustOrientation(ui::Screen::main().orientation());
        });
    }
}

void HVBarCodeViewController::viewWillDisappear(bool animated) {
    HVViewController::viewWillDisappear(animated);
    // The field is emptied before the cancel, so code that runs during it finds no current
    // connection and the destructor has nothing left to cancel.
    if (auto connection = std::exchange(connection_, nullptr))
        connection->cancel();
    stopReading();
}

void HVBarCodeViewController::stopReading() {
    // Cleared first, so that a result delivered while the capture is being stopped is dropped by
    // captureResult. This method can run twice, from goBack and then from viewWillDisappear, and
    // also before viewDidLoad has made the capture and the preview; hence the exchange of the
    // observer's id for 0 and the null tests.
    acceptResult_ = false;
    if (orientationObserver_)
        ui::Screen::main().removeChangeObserver(std::exchange(orientationObserver_, 0));
    if (capture_) {
        capture_->stop();
        capture_->setDelegate(nullptr);
    }
    if (previewView_)
        previewView_->removeFromSuperview();
}

void HVBarCodeViewController::willAnimateRotationToInterfaceOrientation(ui::Orientation orientation,
                                                                        double duration) {
    HVViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    adjustOrientation(orientation);
}

void HVBarCodeViewController::adjustOrientation(ui::Orientation orientation) {
    using std::numbers::pi;
    // The present values are the starting point, so an orientation outside the four cases leaves
    // the picture and the decoder as they are. The two values must change together: LandscapeLeft,
    // for example, turns the preview by pi / 2 and sets the decoder's rotation to 180. Before
    // viewDidLoad there is neither object, and the call applies nothing.
    gfx::AffineTransform transform = previewView_ ? previewView_->previewTransform() : gfx::AffineTransform();
    int rotation = capture_ ? capture_->rotation() : 0;
    switch (orientation) {
    case ui::Orientation::Portrait:
        transform = gfx::AffineTransform::identity();
        rotation = 90;
        break;
    case ui::Orientation::PortraitUpsideDown:
        transform = gfx::AffineTransform::rotation(pi);
        rotation = 270;
        break;
    case ui::Orientation::LandscapeRight:
        transform = gfx::AffineTransform::rotation(-pi / 2);
        rotation = 0;
        break;
    case ui::Orientation::LandscapeLeft:
        transform = gfx::AffineTransform::rotation(pi / 2);
        rotation = 180;
        break;
    }
    if (capture_)
        capture_->setRotation(rotation);
    if (previewView_) {
        previewView_->setPreviewTransform(transform);
        if (auto content = mainView() ? mainView()->contentView() : nullptr)
            previewView_->setFrame(content->bounds());
    }
}

void HVBarCodeViewController::switchLight() {
    torch_ = !torch_;
    // Needs the capture made in viewDidLoad; the button that leads here is created after it. The
    // button is replaced rather than changed, and one name serves as both its picture and its
    // accessibility label, so the two cannot disagree.
    capture_->setTorch(torch_);
    const char* name = torch_ ? "light-on" : "light-off";
    auto item = ui::BarButtonItem::make(
        ui::imageNamed(name), ui::BarButtonItemStyle::Bordered,
        fnd::bindWeak(this, [](HVBarCodeViewController& self, ui::BarButtonItem&) { self.switchLight(); }));
    item->setAccessibilityLabel(name);
    navigationItem().setRightBarButtonItem(item);
}

void HVBarCodeViewController::goBack() {
    stopReading();
    HVViewController::goBack();
}

void HVBarCodeViewController::resumeReading() {
    // Set before the start, or a result arriving at once would be ignored.
    acceptResult_ = true;
    if (capture_)
        capture_->start();
}

// MARK: Dispatch

void HVBarCodeViewController::captureResult(device::BarcodeCapture&, const device::BarcodeResult& result) {
    // Set before anything else: a second result arriving before the capture has stopped is ignored.
    if (!acceptResult_)
        return;
    acceptResult_ = false;
    capture_->stop();
    device::playVibration();
    barCodeString_ = result.text;
    services()->sendPage("Capture", 13, {});

    const barcodetext::Reading reading = barcodetext::read(barCodeString_);
    // Every text with a scheme is logged ("www." texts and texts without a scheme are not), by its kind and
    // length only: cards, addresses and numbers are people's data.
    if (!reading.scheme.empty())
        fnd::log("Result: {} code, {} bytes", barcodetext::kindName(reading.kind), barCodeString_.size());
    // Reading is paused at this point, so each kind needs a branch that leads on to something. A
    // kind added without one would leave the reader stopped, with no alert whose dismissal could
    // resume it.
    switch (reading.kind) {
    case barcodetext::Kind::Web:
        presentResultForHTTPString(reading.webAddress);
        break;
    case barcodetext::Kind::Mail:
        displayConfirmationAlertWithTitle(fnd::localizedString("global_send_email"), reading.rest);
        break;
    case barcodetext::Kind::Phone:
        displayConfirmationAlertWithTitle(fnd::localizedString("global_call_phone_number"), reading.rest);
        break;
    case barcodetext::Kind::SMS:
        displayConfirmationAlertWithTitle(fnd::localizedString("global_send_text"),
                                          barcodetext::smsNumber(reading.rest));
        break;
    case barcodetext::Kind::MeCard:
        presentResultForMeCardString(reading.rest);
        break;
    case barcodetext::Kind::VCard:
        presentResultForVCardString(reading.rest);
        break;
    case barcodetext::Kind::Unknown:
        displayUnknownQRCodeAlert(barCodeString_);
        break;
    }
}

void HVBarCodeViewController::presentResultForHTTPString(const std::string& text) {
    // When something stands before the '?', the query is first offered as one of the event's own
    // links. If it is not taken, the whole address, query included, opens as a web page, and only
    // then is the "Url" statistic counted.
    std::string base = barcodetext::substringBeforeSeparator(text, '?');
    if (!base.empty() && presentResultForSarvikString(barcodetext::substringAfterSeparator(text, '?')))
        return;
    addStatCode("QRCODE", "Url");
    presentWebPage(text);
}

void HVBarCodeViewController::presentWebPage(const std::string& url) {
    auto web = std::make_shared<HVWebViewController>();
    web->setDesign(design());
    web->setUrl(url);
    web->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    presentModal(web);
}

void HVBarCodeViewController::closeAndPush(const std::shared_ptr<ui::ViewController>& screen) {
    // The reader closes even when there is no screen to push. The push goes to the application's
    // root, because the reader's own navigation controller is modal and goes away with it.
    // HVNavigationController is tried first, as its push takes a third argument; a root of neither
    // type gets no push.
    dismissModal();
    if (!screen)
        return;
    auto root = applicationRootViewController();
    if (auto* contract = dynamic_cast<HVNavigationController*>(root.get()))
        contract->pushViewController(screen, true, nullptr);
    else if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root))
        navigation->pushViewController(screen, true);
}

// MARK: Alerts

void HVBarCodeViewController::showAlert(std::shared_ptr<ui::AlertView> alert, long tag) {
    // The tag is what didDismissWithButtonIndex decides on, so tag and delegate are set before the
    // alert can be dismissed. An alert shown without this method does not report its end to the
    // reader.
    alert->setTag(tag);
    alert->setDelegate(std::shared_ptr<ui::AlertViewDelegate>(shared_from_this(), this));
    alert->show();
}

void HVBarCodeViewController::displayUnknownQRCodeAlert(const std::string& text) {
    displayErrorAlertWithTitle(fnd::localizedString("barcode_unknown"), text);
}

void HVBarCodeViewController::displayErrorAlertWithTitle(const std::string& title, const std::string& message) {
    // Errors share the tag of unknown codes because both end alike: dismissing the alert resumes
    // reading.
    showAlert(ui::AlertView::make(title, message, fnd::localizedString("global_ok")), HVBarCodeAlertTagUnknown);
}

void HVBarCodeViewController::displayConfirmationAlertWithTitle(const std::string& title,
                                                                const std::string& message) {
    showAlert(ui::AlertView::make(title, message, fnd::localizedString("global_cancel"),
                                  std::vector<std::string>{fnd::localizedString("global_ok")}),
              HVBarCodeAlertTagConfirmation);
}

void HVBarCodeViewController::showAlertViewWithMessage(const std::string& message) {
    auto alert = ui::AlertView::make("", message);
    alert->show();
    // The delayed call owns the alert but holds the reader weakly. A reader still alive closes
    // along with the message through dismissAlertView; otherwise only the alert is dismissed.
    auto weak = fnd::weakSelf(this);
    // The message goes after its time even when the reader went first.
    fnd::RunLoop::main().performAfterDelay(3.0, alert.get(), [alert, weak] {
        if (auto self = weak.lock())
            self->dismissAlertView(alert);
        else
            alert->dismissWithClickedButtonIndex(0, true);
    });
}

void HVBarCodeViewController::dismissAlertView(const std::shared_ptr<ui::AlertView>& alert) {
    alert->dismissWithClickedButtonIndex(0, true);
    goBack();
}

void HVBarCodeViewController::didDismissWithButtonIndex(ui::AlertView& alert, int index) {
    switch (alert.tag()) {
    case HVBarCodeAlertTagUnknown:
    case HVBarCodeAlertTagVoteAnswer:
        resumeReading();
        break;
    case HVBarCodeAlertTagConfirmation:
        // A button other than cancel confirms. The return leaves resuming to
        // performConfirmedAction, which must not restart the capture while a mail is being
        // written.
        if (index != alert.cancelButtonIndex()) {
            performConfirmedAction();
            return;
        }
        resumeReading();
        break;
    case HVBarCodeAlertTagVoteConfirmation:
        if (index > 0)
            sendVote();
        break;
    default:
        break;
    }
}

void HVBarCodeViewController::performConfirmedAction() {
    // Only mail, phone and SMS codes ask for a confirmation, so those are the kinds expected here;
    // another kind does nothing but resume reading.
    const barcodetext::Reading reading = barcodetext::read(barCodeString_);
    switch (reading.kind) {
    case barcodetext::Kind::Mail:
        addStatCode("QRCODE", "Mail");
        // With the composer shown, the return skips resumeReading, and the reader waits for
        // mailComposeControllerDidFinishWithResult. On a device that cannot send mail the break
        // leads straight back to reading, though the "Mail" statistic has been counted.
        if (device::MailComposer::canSendMail()) {
            // The bare address: a code's subject or body would otherwise name a mailbox that does not exist.
            auto composer = mailComposeViewController(mailRecipientWithURL(barCodeString_), "", "");
            composer->setMailComposeDelegate(
                std::shared_ptr<ui::MailComposeViewControllerDelegate>(fnd::sharedSelf(this), this));
            composer->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
            if (auto navigation = navController())
                navigation->presentViewController(composer, true);
            else
                presentViewController(composer, true);
            return;
        }
        break;
    case barcodetext::Kind::Phone:
        addStatCode("QRCODE", "Tel");
        ui::Application::shared().openURL(barCodeString_);
        break;
    case barcodetext::Kind::SMS:
        addStatCode("QRCODE", "SMS");
        // The address is built from the same smsNumber result the alert displayed, so the number
        // confirmed is the number used. A phone code, by contrast, is opened as the whole text
        // that was read.
        ui::Application::shared().openURL(barcodetext::smsAddress(barcodetext::smsNumber(reading.rest)));
        break;
    default:
        break;
    }
    resumeReading();
}

void HVBarCodeViewController::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                                       ui::MailComposeResult result) {
    controller.dismissViewController(true);
    const char* key = mailResultMessageKey(result);
    // A result without a message has no key, so no alert follows and reading resumes directly.
    if (!key) {
        resumeReading();
        return;
    }
    showAlert(ui::AlertView::make("", fnd::localizedString(key), fnd::localizedString("global_ok")),
              HVBarCodeAlertTagMailResult);
}
