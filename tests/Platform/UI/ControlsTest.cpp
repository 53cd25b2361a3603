/*
 * Operates controls, gestures, alerts and the keyboard as a user would, through touches and typing
 * that the Driver synthesises. The tests place views at known frames, register actions that log or
 * count, send touches at points worked out from those frames, and then check both the control's
 * state and the events reported. Points are in window coordinates, so a gesture's location inside
 * a view differs from the point touched. Waits matter in the gesture test, where time alone
 * separates one gesture from another.
 */
#include "Platform/UI/Controls.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

using namespace ui;

TEST(ControlsTest, ButtonSendsItsEventsAndShowsTheStateTitle) {
    Driver driver;
    auto button = Button::make(ButtonType::Custom);
    button->setFrame({20, 100, 120, 44});
    button->setTitle("Visit");
    button->setTitle("Visiting", ControlStateHighlighted);
    driver.mainWindow().addSubview(button);
    std::vector<ControlEvents> events;
    // All three registrations share one target, and each action logs a constant for its own event,
    // so the list shows which events fired and in what order.
    button->addTarget(
        this, [&](Control&) { events.push_back(ControlEventTouchUpInside); }, ControlEventTouchUpInside);
    button->addTarget(
        this, [&](Control&) { events.push_back(ControlEventTouchDown); }, ControlEventTouchDown);
    button->addTarget(
        this, [&](Control&) { events.push_back(ControlEventTouchUpOutside); }, ControlEventTouchUpOutside);

    // The button spans x 20 to 140 and y 100 to 144, so this point is inside it.
    driver.touchDown({40, 120});
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(button->currentTitle(), "Visiting");
    driver.touchUp({40, 120});
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(events, (std::vector<ControlEvents>{ControlEventTouchDown, ControlEventTouchUpInside}));

    events.clear();
    driver.touchDown({40, 120});
    // Far outside the button, so that lifting there ends the touch as an outside one, whatever
    // margin the control allows a drag.
    driver.touchMove({300, 500});
    driver.touchUp({300, 500});
    EXPECT_EQ(events, (std::vector<ControlEvents>{ControlEventTouchDown, ControlEventTouchUpOutside}));

    events.clear();
    button->setEnabled(false);
    driver.tap(Point{40, 120});
    EXPECT_TRUE(events.empty());
}

// An image larger than its button shrinks to fit it, keeping its proportions; the title's insets make room
// beside the title rather than cutting it while the button has room.
TEST(ControlsTest, ButtonFitsItsImageAndMakesRoomForTheTitleInsets) {
    Driver driver;
    auto visit = Button::make(ButtonType::Custom);
    visit->setFrame({4, 30, 20, 20});
    // 80 by 40 pixels at scale 2 are 40 by 20 points. Halved to fit the 20-point width, the image
    // is 20 by 10, and (20 - 10) / 2 = 5 centres it vertically.
    visit->setImage(gfx::Image::filled(80, 40, gfx::Color::black(), 2));
    driver.mainWindow().addSubview(visit);
    visit->layoutIfNeeded();
    EXPECT_EQ(visit->imageView().frame(), (Rect{0, 5, 20, 10}));

    auto hour = Button::make(ButtonType::Custom);
    hour->setFrame({2, 2, 160, 15});
    hour->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    // 26 by 30 pixels at scale 2 make 13 by 15 points, which fits the button's height unscaled.
    // The title therefore starts at 13 plus its left inset of 7.
    hour->setImage(gfx::Image::filled(26, 30, gfx::Color::black(), 2));
    hour->setTitle("11:00 - 11:45");
    hour->setTitleEdgeInsets({2, 7, 0, 0});
    driver.mainWindow().addSubview(hour);
    hour->layoutIfNeeded();
    Rect title = hour->titleLabel().frame();
    EXPECT_EQ(title.x(), 13 + 7);
    // 160 - 20 leaves 140 points for the title, enough for its natural width.
    EXPECT_EQ(title.width(), hour->titleLabel().sizeThatFits({}).width);
    // Without room, the title keeps what is left after the image and its insets.
    hour->setFrame({2, 2, 60, 15});
    hour->layoutIfNeeded();
    // The title still starts at 20 and now gets the remaining 40 points, ending exactly at the
    // button's edge.
    EXPECT_EQ(hour->titleLabel().frame().maxX(), 60);
}

TEST(ControlsTest, AGlyphButtonSizedToFitKeepsItsGlyphAndTakesATap) {
    Driver driver;
    for (ButtonType type : {ButtonType::InfoLight, ButtonType::InfoDark, ButtonType::DetailDisclosure,
                            ButtonType::ContactAdd}) {
        auto button = Button::make(type);
        button->sizeToFit();
        EXPECT_GE(button->frame().width(), 22);
        EXPECT_GE(button->frame().height(), 22);
        int taps = 0;
        button->addTarget(
            this, [&](Control&) { ++taps; }, ControlEventTouchUpInside);
        // Moves the button but keeps the size that sizeToFit gave it, so the tap tests that size.
        button->setFrame({40, 60, button->frame().width(), button->frame().height()});
        driver.mainWindow().addSubview(button);
        driver.tap(driver.screenCenter(*button));
        EXPECT_EQ(taps, 1);
        // The next type is placed at the same spot, so this one is taken away first.
        button->removeFromSuperview();
    }
}

TEST(ControlsTest, SwitchSegmentsSliderAndPageIndicatorChangeValues) {
    Driver driver;
    auto& window = driver.mainWindow();
    auto toggle = std::make_shared<Switch>(Rect{20, 60, 51, 31});
    auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"Day 1", "Day 2", "Day 3"});
    segments->setFrame({20, 120, 240, 29});
    auto slider = std::make_shared<Slider>(Rect{20, 180, 200, 31});
    auto pages = std::make_shared<PageControl>(Rect{20, 240, 200, 37});
    for (ViewPtr v : std::vector<ViewPtr>{toggle, segments, slider, pages})
        window.addSubview(v);
    int changes = 0;
    for (Control* c : std::vector<Control*>{toggle.get(), segments.get(), slider.get(), pages.get()})
        c->addTarget(
            this, [&](Control&) { ++changes; }, ControlEventValueChanged);

    driver.tap(Point{40, 75});
    EXPECT_TRUE(toggle->isOn());
    // Three segments share 240 points, 80 each. An offset of 120 is the middle of the second and
    // 200 the middle of the third.
    driver.tap(Point{20 + 120, 134});
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    driver.tap(Point{20 + 200, 134});
    EXPECT_EQ(segments->selectedSegmentIndex(), 2);
    segments->setSelectedSegmentIndex(0); // by program: no event
    // One change from the switch and two from the tapped segments; setting the index from code
    // added none.
    EXPECT_EQ(changes, 3);

    // Drags from near the left end to the right end at 20 + 200 = 220, which gives the full value
    // 1. More than 4 changes in total means that at least two came from this one drag.
    driver.swipe({34, 195}, {220, 195}, 0.2, 8);
    EXPECT_DOUBLE_EQ(slider->value(), 1);
    EXPECT_GT(changes, 4) << "a continuous slider reports while dragging";

    changes = 0;
    pages->setNumberOfPages(5);
    pages->setCurrentPage(2);
    driver.tap(Point{20 + 190, 258}); // right of the current dot
    EXPECT_EQ(pages->currentPage(), 3);
    // Setting the page count and the current page from code is not reported, so the tap accounts
    // for the single change.
    EXPECT_EQ(changes, 1);
    pages->setHidesForSinglePage(true);
    pages->setNumberOfPages(1);
    EXPECT_TRUE(pages->isHidden());
    EXPECT_EQ(PageControl::sizeForNumberOfPages(3).width, 16 * 3 - 9 + 14);
}

TEST(ControlsTest, GesturesRecogniseSyntheticTouchesOnViews) {
    Driver driver;
    auto pad = View::make(Rect{0, 100, 320, 300});
    driver.mainWindow().addSubview(pad);
    auto tap = std::make_shared<TapGestureRecognizer>();
    auto doubleTap = std::make_shared<TapGestureRecognizer>();
    doubleTap->numberOfTapsRequired = 2;
    // A single tap has to wait until a second one can no longer follow. Without this the double
    // tap would log a tap as well.
    tap->requireToFail(doubleTap);
    auto press = std::make_shared<LongPressGestureRecognizer>();
    auto pan = std::make_shared<PanGestureRecognizer>();
    std::vector<std::string> log;
    // The location is relative to the pad, whose top is at 100, so a touch at y 150 logs 50.
    tap->addTarget(
        this, [&](GestureRecognizer& g) { log.push_back("tap at " + std::to_string(int(g.location().y))); });
    doubleTap->addTarget(this, [&](GestureRecognizer&) { log.push_back("double"); });
    press->addTarget(this, [&](GestureRecognizer& g) {
        // The action can run for several states of one press, so only the beginning is logged; the
        // pan below is logged only at its end.
        if (g.state() == GestureState::Began)
            log.push_back("press");
    });
    pan->addTarget(this, [&](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended)
            log.push_back("pan " +
                          std::to_string(int(static_cast<PanGestureRecognizer&>(g).translation().x)));
    });
    for (auto r : std::vector<std::shared_ptr<GestureRecognizer>>{tap, doubleTap, press, pan})
        addGestureRecognizer(*pad, r);
    EXPECT_EQ(gestureRecognizerView(*pan), pad);

    driver.tap(Point{100, 150});
    // Long enough for the double tap to fail, which releases the single tap. The 0.1 s between the
    // next two taps is short enough to join them.
    driver.wait(0.5);
    driver.tap(Point{100, 150});
    driver.wait(0.1);
    driver.tap(Point{100, 150});
    driver.wait(0.5);
    driver.touchDown({100, 150});
    // Holding still for 0.7 s makes this touch a press, and neither a tap nor a pan is logged for
    // it.
    driver.wait(0.7);
    driver.touchUp({100, 150});
    // From x 50 to 250, so the translation at the end is 200.
    driver.swipe({50, 200}, {250, 200}, 0.3, 10);
    driver.wait(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"tap at 50", "double", "press", "pan 200"}));
}

TEST(ControlsTest, AlertIsAnsweredWithTheButtonIndex) {
    Driver driver;
    driver.mainWindow();
    auto alert = AlertView::make("Delete note?", "The note goes for good.", "Cancel",
                                 std::vector<std::string>{"Delete"});
    // Starts at a value that neither button has: Cancel is 0 and Delete is 1.
    int answered = -2;
    alert->onDismiss = [&](AlertView&, int index) { answered = index; };
    alert->show();
    driver.settle();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_TRUE(driver.find("The note goes for good."));
    ASSERT_TRUE(driver.tap("Delete"));
    EXPECT_EQ(answered, 1);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(driver.find("Delete note?"));

    auto login = AlertView::make("Sign in", "", "Cancel", std::vector<std::string>{"OK"});
    login->setAlertViewStyle(AlertViewStyle::SecureTextInput);
    login->onDismiss = [&](AlertView& a, int index) {
        answered = index;
        EXPECT_EQ(a.textFieldAtIndex(0)->text(), "secret");
    };
    login->show();
    // No field is tapped first, so showing the alert must already have made its text field ready
    // for typing.
    driver.type("secret");
    // One bullet for each of the six letters. Only the displayed text is masked; the dismissal
    // handler still reads the real one.
    EXPECT_EQ(login->textFieldAtIndex(0)->displayText(), "••••••");
    ASSERT_TRUE(driver.tap("OK"));
    EXPECT_EQ(answered, 1);
}

TEST(ControlsTest, KeyboardNotificationsMoveAViewOutOfTheWay) {
    Driver driver;
    auto& window = driver.mainWindow();
    auto form = View::make(window.bounds());
    auto field = std::make_shared<TextField>(Rect{20, 480, 280, 31});
    field->setPlaceholder("E-mail");
    form->addSubview(field);
    window.addSubview(form);
    double duration = 0;
    auto shown = fnd::NotificationCenter::defaultCenter().addObserver(
        KeyboardWillShowNotification, nullptr, [&](const fnd::Notification& n) {
            Rect end = keyboardEndFrame(n);
            duration = keyboardAnimationDuration(n);
            // The field ends at 480 + 31 = 511 and the keyboard starts at 568 - 216 = 352, so the
            // form moves up by 511 - 352 + 10 = 169, leaving a gap of 10. The field's frame is
            // relative to the form, so moving the form does not change the sum.
            form->setFrame({0, -(field->frame().maxY() - end.y() + 10), window.bounds().width(),
                            window.bounds().height()});
        });
    auto hidden = fnd::NotificationCenter::defaultCenter().addObserver(
        KeyboardWillHideNotification, nullptr,
        [&](const fnd::Notification&) { form->setFrame(window.bounds()); });
    int changes = 0;
    field->addTarget(
        this, [&](Control&) { ++changes; }, ControlEventEditingChanged);

    // The empty field is found by its placeholder. The tap gives it focus, which brings up the
    // keyboard and so runs the first observer.
    ASSERT_TRUE(driver.tap("E-mail"));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_DOUBLE_EQ(duration, Keyboard::AnimationDuration);
    EXPECT_DOUBLE_EQ(form->frame().y(), -(511 - (568 - 216) + 10));
    // The trailing \b acts as the delete key and takes away the final g.
    driver.type("ann@example.org\b");
    EXPECT_EQ(field->text(), "ann@example.or");
    EXPECT_GE(changes, 2) << "typing and the deletion are each reported";

    // Giving up focus hides the keyboard, and the second observer puts the form back at y 0.
    EXPECT_TRUE(endEditing(*form));
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_DOUBLE_EQ(form->frame().y(), 0);
}
