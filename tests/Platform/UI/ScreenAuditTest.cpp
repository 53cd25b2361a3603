#include "Platform/UI/ScreenAudit.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace ui;

namespace {

// One label on a white screen, on a backdrop of its own colour.
struct AuditCase {
    const char* name;
    std::string text;
    Rect frame;
    Color textColor;
    Color backdrop;
    bool mayTruncate;
    std::vector<std::string> problems;
};

std::vector<std::string> problemsOf(const std::vector<ScreenFinding>& findings) {
    std::vector<std::string> problems;
    for (const auto& f : findings)
        problems.push_back(f.problem);
    return problems;
}

std::shared_ptr<Label> auditLabel(const std::string& text, Rect frame, Color color) {
    auto label = View::make<Label>(frame);
    label->setText(text);
    label->setFont(gfx::Font::system(15));
    label->setTextColor(color);
    return label;
}

} // namespace

TEST(ScreenAudit, ReportsWhatAVisitorCannotRead) {
    const Color white = Color::white(), black = Color::black(), nearWhite = Color::rgb(0.93, 0.93, 0.94);
    const AuditCase cases[] = {
        {"plain", "Exhibitors", {20, 100, 200, 30}, black, white, false, {}},
        {"white on near-white",
         "Exhibitors",
         {20, 100, 200, 30},
         white,
         nearWhite,
         false,
         {"contrast 1.2:1"}},
        {"grey just under 3:1",
         "Exhibitors",
         {20, 100, 200, 30},
         Color::rgb(0.6, 0.6, 0.6),
         white,
         false,
         {"contrast 2.8:1"}},
        {"grey over 4:1", "Exhibitors", {20, 100, 200, 30}, Color::rgb(0.45, 0.45, 0.45), white, false, {}},
        {"time cut off", "10:30 AM - 11:15 AM", {20, 100, 80, 30}, black, white, false, {"cut off"}},
        {"shortening by design", "10:30 AM - 11:15 AM", {20, 100, 80, 30}, black, white, true, {}},
        {"key of the table",
         "global_add_contact",
         {20, 100, 250, 30},
         black,
         white,
         false,
         {"localisation key shown in place of its text"}},
        {"key spelt out",
         "Global add contact",
         {20, 100, 250, 30},
         black,
         white,
         false,
         {"placeholder text spelling its localisation key"}},
    };
    for (const AuditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Driver driver;
        Window& window = driver.mainWindow();
        window.setBackgroundColor(white);
        auto backdrop = View::make(Rect(0, 80, 320, 100));
        backdrop->setBackgroundColor(c.backdrop);
        window.addSubview(backdrop);
        auto label = auditLabel(c.text, c.frame, c.textColor);
        label->setMayTruncate(c.mayTruncate);
        window.addSubview(label);
        auto findings = driver.audit();
        EXPECT_EQ(problemsOf(findings), c.problems);
        for (const auto& f : findings)
            EXPECT_EQ(f.text, c.text);
    }
}

TEST(ScreenAudit, ATextClippedByItsHolderIsCutButOneInAScrolledListIsNot) {
    Driver driver;
    Window& window = driver.mainWindow();
    window.setBackgroundColor(Color::white());
    // A callout narrower than its text: the text reaches past the edge that clips it.
    auto callout = View::make(Rect(20, 100, 40, 30));
    callout->setClipsToBounds(true);
    callout->addSubview(auditLabel("Position", Rect(0, 0, 120, 30), Color::black()));
    window.addSubview(callout);
    // A row half scrolled out of its list: the list clips it, as scrolling does.
    auto list = View::make<ScrollView>(Rect(0, 200, 320, 100));
    list->setContentSize({320, 400});
    list->addSubview(auditLabel("Halls", Rect(20, 85, 100, 30), Color::black()));
    window.addSubview(list);

    auto findings = driver.audit();
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].text, "Position");
    EXPECT_EQ(findings[0].problem, "cut off at the edge of what holds it");
    EXPECT_NE(findings[0].view.find("Label (20, 100, 120, 30)"), std::string::npos) << findings[0].view;
}

TEST(ScreenAudit, AKeyWithoutATextAndAMissingPictureAreReportedOnce) {
    Driver driver;
    Window& window = driver.mainWindow();
    window.setBackgroundColor(Color::white());
    std::string key = fnd::localizedString("screen_audit_heading");
    // Headings show their text in capitals: the key still shows through.
    window.addSubview(auditLabel("SCREEN_AUDIT_HEADING", Rect(20, 100, 280, 30), Color::black()));
    EXPECT_EQ(ui::imageNamed("screen-audit-no-such-picture"), nullptr);

    auto findings = driver.audit();
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].problem, "localisation key without a text");
    EXPECT_EQ(findings[1].text, "screen-audit-no-such-picture");
    EXPECT_EQ(findings[1].problem, "picture did not load");
    // The picture was asked for before the first audit only; the text is still shown.
    EXPECT_EQ(problemsOf(driver.audit()), std::vector<std::string>{"localisation key without a text"});
}

TEST(ScreenAudit, TheCheckStepFailsListingScreenViewAndText) {
    Driver driver;
    Window& window = driver.mainWindow();
    window.setBackgroundColor(Color::white());
    window.addSubview(auditLabel("Faint", Rect(20, 100, 200, 30), Color::rgb(0.9, 0.9, 0.9)));
    std::istringstream script("check\n");
    std::ostringstream log;
    EXPECT_EQ(driver.runScript(script, log), 1);
    EXPECT_NE(log.str().find("Label (20, 100, 200, 30) \"Faint\": contrast 1.2:1"), std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find("FAILED 1: check (1 unreadable on screen)"), std::string::npos) << log.str();
}

TEST(ScreenAudit, ContrastRatiosMatchTheGuidelines) {
    EXPECT_NEAR(contrastRatio(Color::black(), Color::white()), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Color::white(), Color::white()), 1.0, 1e-9);
    // #777777 on white, the usual example of a grey that just passes 4.5:1.
    EXPECT_NEAR(contrastRatio(Color::rgb(0x77 / 255.0, 0x77 / 255.0, 0x77 / 255.0), Color::white()), 4.48,
                0.01);
}

// A field's own text wider than the field is cut off, unless the field draws it smaller to fit; a placeholder
// and a field being edited are not looked at.
TEST(ScreenAudit, AFieldWhoseTextIsWiderThanItIsCutUnlessItShrinksTheText) {
    const std::string address = "camille.moreau@demo.sarvik.example";
    struct FieldCase {
        const char* name;
        std::string text;
        bool adjusts;
        bool editing;
        std::vector<std::string> problems;
    } cases[] = {
        {"address too wide", address, false, false, {"cut off"}},
        {"address drawn smaller", address, true, false, {}},
        {"short address", "ada@example.org", false, false, {}},
        {"placeholder only", "", false, false, {}},
        {"being edited", address, false, true, {}},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        Driver driver;
        Window& window = driver.mainWindow();
        window.setBackgroundColor(Color::white());
        auto field = View::make<TextField>(Rect(125, 100, 180, 44));
        field->setPlaceholder(address);
        field->setText(c.text);
        field->adjustsFontSizeToFitWidth = c.adjusts;
        field->minimumFontSize = 9;
        window.addSubview(field);
        if (c.editing)
            ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_EQ(problemsOf(driver.audit()), c.problems);
        if (c.adjusts) {
            EXPECT_LT(field->drawnFont().size(), field->font().size());
            EXPECT_GE(field->drawnFont().size(), 9);
        }
        if (c.editing)
            field->resignFirstResponder();
    }
}

// A list runs on under its translucent bars: the text a bar lies over is read once the list is scrolled, not
// through the bar, while the part of a text the bar leaves, and a faint text beside a bar, are still judged.
TEST(ScreenAudit, WhatATranslucentBarLiesOverIsNotReadThroughIt) {
    Driver driver;
    Window& window = driver.mainWindow();
    window.setBackgroundColor(Color::white());
    // Right of the bar's own item, so that only the bar lies behind it.
    auto heading = auditLabel("CATEGORIES", Rect(120, 530, 190, 16), Color::rgb(0.4, 0.4, 0.4));
    window.addSubview(heading);
    // Faint, and half under the bar: the half above it is judged.
    window.addSubview(auditLabel("Faint", Rect(15, 515, 200, 18), Color::rgb(0.9, 0.9, 0.9)));
    // Narrower than the label: what shows beside it is for the pixels to judge.
    auto badge = View::make<Toolbar>(Rect(0, 300, 100, 44));
    window.addSubview(auditLabel("Beside", Rect(20, 310, 200, 20), Color::rgb(0.9, 0.9, 0.9)));
    window.addSubview(badge);
    auto bar = View::make<Toolbar>(Rect(0, 524, 320, 44));
    bar->setTranslucent(true);
    bar->setBarTintColor(Color::white());
    bar->setItems({BarButtonItem::make("Watch live", BarButtonItemStyle::Plain)});
    window.addSubview(bar);

    auto findings = driver.audit();
    std::vector<std::string> texts;
    for (const auto& f : findings)
        texts.push_back(f.text + ": " + f.problem.substr(0, 8));
    EXPECT_EQ(texts, (std::vector<std::string>{"Faint: contrast", "Beside: contrast"}));

    // The same heading over the bar rather than under it is judged as it shows.
    heading->removeFromSuperview();
    heading->setTextColor(Color::rgb(0.93, 0.93, 0.93));
    window.addSubview(heading);
    findings = driver.audit();
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings.back().text, "CATEGORIES");
}
