// The reader's screen fixture: the visit fixture's stand-in and demo event, a simulated camera that tests
// show codes to, a recording opener of addresses and mail sender, and card and map screen factories that
// write down what they were asked for.
#pragma once

#include "Base/Model/HVMap.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVMapPin.h"
#include "Base/UI/HVMapScreenOpener.h"
#include "Modules/Networking/HVBarCodeViewController.h"
#include "Modules/Networking/NetworkingScreens.h"
#include "Platform/Device/BarcodeCapture.h"
#include "Platform/Device/CaptureDevice.h"
#include "Platform/Device/MailComposer.h"
#include "Platform/Device/SimulatedCamera.h"
#include "Platform/Device/SystemSound.h"
#include "Platform/Foundation/Log.h"
#include "tests/Modules/Visit/VisitTestSupport.h"
#include "tests/Platform/Device/BarcodeFrames.h"

#include <algorithm>
#include <string>
#include <vector>

class ReaderTest : public VisitTest {
protected:
    void SetUp() override {
        VisitTest::SetUp();
        camera = std::make_shared<device::SimulatedCamera>(device::CapturePosition::Back, cameraHasTorch);
        camera->setFrames({barcodeframes::emptyFrame()});
        device::CaptureDevices::setSimulatedCamera(camera);
        ui::Application::shared().setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        device::MailComposer::setCanSendMailSetting(true);
        device::MailComposer::setSender([this](const device::MailMessage& message) {
            mails.push_back(message);
            return mailAccepted;
        });
        for (const char* entity : {"HVExhibitor", "HVConference", "HVSpeaker", "HVProduct"})
            HVScreenRegistry::shared()->install<HVCardSlot>(entity, [this, entity](const HVCardRequest& request) {
                std::string line = std::string(entity) + " " + request.item->attributeValue("id").stringValue();
                if (!request.action.empty())
                    line += " " + request.action;
                cards.push_back(line);
                auto card = std::make_shared<HVViewController>();
                card->setTitle("Card " + line);
                return card;
            });
        HVScreenRegistry::shared()->install<HVMapScreenSlot>([this](const HVMapScreenContents& contents) {
            maps.push_back(contents);
            auto screen = std::make_shared<HVViewController>();
            screen->setTitle("Map screen");
            return screen;
        });
        fnd::setLogSink([this](std::string_view line) { logLines.emplace_back(line); });
        registerNetworkingScreens(*registry);
    }

    void TearDown() override {
        // Alerts live in windows of their own: none is left for the next test.
        for (const auto& alert : shownAlerts())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        fnd::setLogSink({});
        for (const char* entity : {"HVExhibitor", "HVConference", "HVSpeaker", "HVProduct"})
            HVScreenRegistry::shared()->install<HVCardSlot>(entity, {});
        HVScreenRegistry::shared()->install<HVMapScreenSlot>({});
        device::MailComposer::setSender({});
        device::MailComposer::setCanSendMailSetting(std::nullopt);
        ui::Application::shared().setURLOpener({});
        device::CaptureDevices::setSimulatedCamera(nullptr);
        // Whatever the reader still decodes ends before the next test.
        fnd::RunLoop::main().runUntil([] { return device::BarcodeCapture::decodesInFlight() == 0; }, 20);
        VisitTest::TearDown();
    }

    // Opens the reader as the menu does.
    std::shared_ptr<HVBarCodeViewController> openReader() {
        EXPECT_TRUE(root->performOperation("goToQrcode"));
        driver.wait(1);
        return reader();
    }
    // The reader on screen, or none.
    std::shared_ptr<HVBarCodeViewController> reader() const {
        auto* stack = dynamic_cast<ui::NavigationController*>(nav->presentedViewController().get());
        return stack && !stack->viewControllers().empty()
                   ? std::dynamic_pointer_cast<HVBarCodeViewController>(stack->viewControllers().front())
                   : nullptr;
    }
    // Shows the code to the camera for one frame and waits until the reader has acted on it.
    // `side`: the code's pixels; a long text needs more than the usual 300 to keep its modules readable.
    void scan(const std::string& text, int side = 300) {
        // A frame still being decoded would make the camera's next one be dropped.
        settleDecodes();
        camera->setFrames(
            {barcodeframes::codeFrame(text, std::max(640, side + 80), std::max(480, side + 80), side)});
        EXPECT_TRUE(camera->deliverFrame()) << "the camera is not capturing";
        camera->setFrames({barcodeframes::emptyFrame()});
        settleDecodes();
    }
    void settleDecodes() {
        EXPECT_TRUE(runUntil([] { return device::BarcodeCapture::decodesInFlight() == 0; }));
        driver.settle();
    }
    // "title|message" of the alert on top, empty when none.
    std::string alertLine() const { return alertText(lastAlert()); }
    // Taps a button of the alert on top, without letting anything run after it.
    void press(const std::string& button) {
        auto alert = lastAlert();
        ASSERT_TRUE(alert) << "no alert to answer with " << button;
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            if (alert->buttonTitleAtIndex(i) == button) {
                alert->buttonTapped(i);
                return;
            }
        FAIL() << "no button " << button << " in " << alertText(alert);
    }
    // Taps a button of the alert on top and lets the screens settle.
    void answer(const std::string& button) {
        press(button);
        driver.wait(0.5);
    }
    // The screen on top of the root navigation controller.
    std::shared_ptr<ui::ViewController> topOfRoot() const { return nav->topViewController(); }

    bool cameraHasTorch = false;
    bool mailAccepted = true;
    std::shared_ptr<device::SimulatedCamera> camera;
    std::vector<std::string> opened;
    std::vector<device::MailMessage> mails;
    std::vector<std::string> cards;
    std::vector<HVMapScreenContents> maps;
    std::vector<std::string> logLines;
    // The reader's own lines of the log: a screen let go meanwhile logs too, whenever it goes.
    std::vector<std::string> resultLines() const {
        std::vector<std::string> lines;
        for (const auto& line : logLines)
            if (line.rfind("Result: ", 0) == 0)
                lines.push_back(line);
        return lines;
    }
};
