// A read-only rich text view in a headless window, in the fixed test font, with a delegate that writes down
// what it hears.
#pragma once

#include "Base/UI/TroviTextView.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/EditMenu.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Hears what its flags let it answer; every call goes into `log`.
class RecordingTextDelegate : public TroviTextViewDelegate {
public:
    unsigned answers = DidChange | DidChangeSelection | DidSelectURL | DidSelectBackgroundColor;
    std::vector<std::string> log;
    std::vector<gfx::AttributedString> changedTexts;
    std::vector<gfx::Range> highlightRanges;
    std::vector<gfx::Color> highlightColors;

    unsigned answeredCallbacks() const override { return answers; }
    void troviTextViewDidChange(TroviTextView& view) override {
        log.push_back("change");
        changedTexts.push_back(view.attributedString());
    }
    void troviTextViewDidChangeSelection(TroviTextView& view) override {
        log.push_back("selection " + std::to_string(view.selectedRange().location) + "," +
                      std::to_string(view.selectedRange().length));
    }
    void didSelectURL(TroviTextView&, const std::string& url) override { log.push_back("url " + url); }
    void didSelectBackgroundColor(TroviTextView&, const gfx::Color& color, gfx::Range range) override {
        log.push_back("highlight " + std::to_string(range.location) + "," + std::to_string(range.length));
        highlightColors.push_back(color);
        highlightRanges.push_back(range);
    }
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

class TroviTextTest : public ::testing::Test {
protected:
    static const gfx::Font& testFont() {
        static const gfx::Font font = *gfx::Font::named("Helvetica", 17);
        return font;
    }
    static gfx::AttributedString styled(const std::string& text) {
        return gfx::AttributedString(text, {{gfx::attr::Font, testFont()},
                                            {gfx::attr::ForegroundColor, gfx::Color::black()}});
    }

    void SetUp() override {
        ui::EditMenu::shared().hide();
        view = std::make_shared<TroviTextView>(gfx::Rect{0, 20, 320, 400});
        view->setEditable(false);
        view->setFont(testFont());
        driver.mainWindow().addSubview(view);
        delegate = std::make_shared<RecordingTextDelegate>();
        view->setDelegate(delegate);
    }
    void TearDown() override {
        ui::EditMenu::shared().hide();
        view->removeFromSuperview();
    }

    void show(const gfx::AttributedString& text) {
        view->setAttributedString(text);
        driver.settle();
        delegate->log.clear();
        delegate->changedTexts.clear();
    }
    void show(const std::string& text) { show(styled(text)); }

    // The layout the view makes of its text, for expected positions.
    gfx::TextLayout layoutOf(const gfx::AttributedString& text) const {
        return gfx::TextLayout(text, view->textContentView()->bounds().width());
    }
    double widthOf(const std::string& text) const { return gfx::TextLayout(styled(text)).size().width; }
    // A point of the view on the line (its baseline, y-down in the content view) at x from the line's start.
    gfx::Point pointOnLine(double baseline, double x) const { return {8 + x, 8 + baseline - 3}; }
    // The same point on the screen.
    gfx::Point screen(gfx::Point inView) const { return view->convertPointTo(inView, nullptr); }

    // The content view as drawn, at scale 1, over white.
    gfx::ImagePtr drawContent() const {
        auto content = view->textContentView();
        gfx::BitmapContext context(content->bounds().size, 1);
        context.setFillColor(gfx::Color::white());
        context.fillRect(content->bounds());
        content->layer().renderInContext(context);
        return context.makeImage();
    }

    ui::Driver driver;
    std::shared_ptr<TroviTextView> view;
    std::shared_ptr<RecordingTextDelegate> delegate;
};
