/*
 * Runs forms through a real screen: a driver taps, types and scrolls on a FormViewController, and
 * the tests read the outcome back from the DictionaryForm behind it. FormFixture builds one form
 * with nearly every field type, puts it under a navigation controller and records what its button
 * submits. A row must be scrolled into view and the driver settled before it is tapped, because
 * taps land at screen positions. The remaining tests need little or no screen: they check
 * sub-forms, the rules for each type, and the text of a choice row.
 */
#include "Platform/UI/FormKit.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextView.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

using namespace ui;
using fnd::Value;

namespace {

// Sets only what every field needs; the rest keeps its defaults, so a field is optional unless a
// test sets required.
FormField field(std::string key, std::string title, FormFieldType type) {
    FormField f;
    f.key = std::move(key);
    f.title = std::move(title);
    f.type = type;
    return f;
}

struct FormFixture {
    // Declared first and so destroyed last: the fixture lets go of its screen and navigation
    // controller before the driver goes.
    Driver driver;
    std::shared_ptr<DictionaryForm> form = std::make_shared<DictionaryForm>();
    std::shared_ptr<FormViewController> screen;
    std::shared_ptr<NavigationController> nav;
    std::vector<std::string> submitted;

    // A field with a header opens a section, and those without one join the section above. Email
    // to news thus follow name under "Details", and hall follows days under "Filter".
    FormFixture() {
        FormField name = field("name", "Name", FormFieldType::Text);
        name.header = "Details";
        name.required = true;
        name.autocapitalization = AutocapitalizationType::Words;
        FormField days = field("days", "Days", FormFieldType::Option);
        days.header = "Filter";
        days.placeholder = "All";
        days.multipleChoice = true;
        days.options = {Value("Monday"), Value("Tuesday"), Value("Wednesday")};
        FormField hall = field("hall", "Hall", FormFieldType::Option);
        hall.placeholder = "Any";
        // The options are integers while the row and the options screen show titles: option 2 is
        // tapped as "Hall 2", yet the form stores the number 2.
        hall.options = {Value(std::int64_t(1)), Value(std::int64_t(2))};
        hall.optionTitle = [](const Value& v) { return "Hall " + v.stringValue(); };
        FormField search = field("", "Search", FormFieldType::Button);
        search.header = "";
        // The action captures this, so the fixture must stay at its address as long as the form
        // can call it. The name is read through the cell's form at the time of the tap, not when
        // the field is made.
        search.action = [this](FormFieldCell& cell) {
            submitted.push_back(cell.form()->value("name").stringValue());
        };
        form->setFields({name, field("email", "E-mail", FormFieldType::Email),
                         field("phone", "Phone", FormFieldType::Phone),
                         field("password", "Password", FormFieldType::Password),
                         field("notes", "Notes", FormFieldType::LongText),
                         field("news", "Newsletter", FormFieldType::Boolean), days, hall, search});
        screen = std::make_shared<FormViewController>(form);
        nav = std::make_shared<NavigationController>(screen);
        ViewController::setRootViewController(driver.mainWindow(), nav);
        driver.settle();
    }
    // Adds text to a field the way a user would: scroll to the row, tap its input to give it the
    // focus, then type. Text already in the field is kept. A failed ASSERT leaves only this
    // helper, not the calling test, though the test is still marked as failed.
    void typeInto(const std::string& key, const std::string& text) {
        auto cell = screen->cellForKey(key);
        ASSERT_TRUE(cell && cell->inputView());
        screen->tableView()->scrollRectToVisible(cell->frame(), false);
        // The scroll has to take effect first, since the next line turns the input's position into
        // a screen point.
        driver.settle();
        driver.tap(driver.screenCenter(*cell->inputView()));
        driver.type(text);
    }
};

} // namespace

TEST(FormKit, TypedValuesSwitchesAndChoicesReachTheFormAndValidate) {
    FormFixture f;
    EXPECT_EQ(f.screen->titleForHeaderInSection(*f.screen->tableView(), 0), "Details");
    EXPECT_EQ(f.screen->titleForHeaderInSection(*f.screen->tableView(), 1), "Filter");
    auto password = std::dynamic_pointer_cast<TextField>(f.screen->cellForKey("password")->inputView());
    ASSERT_TRUE(password);
    EXPECT_TRUE(password->isSecureTextEntry());
    EXPECT_EQ(
        std::dynamic_pointer_cast<TextField>(f.screen->cellForKey("email")->inputView())->traits.keyboardType,
        KeyboardType::EmailAddress);

    std::vector<FormError> errors = f.screen->validate();
    // Only the required name is reported. Email, phone and password are just as empty, but
    // optional fields are checked only once they hold something.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].key, "name");
    EXPECT_EQ(errors[0].message, "Name is required.");

    f.typeInto("name", "Ann Example");
    // Left without a dot after the @ on purpose, so that the format rule has something to refuse
    // once the name is filled in.
    f.typeInto("email", "ann@example");
    f.typeInto("phone", "+33 1 23 45");
    EXPECT_EQ(f.form->value("name"), Value("Ann Example"));
    EXPECT_EQ(f.form->value("phone"), Value("+33 1 23 45"));
    errors = f.screen->validate();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].key, "email");
    // Typing goes on from the earlier text: "ann@example" was refused, and with ".org" added the
    // whole form validates.
    f.typeInto("email", ".org");
    EXPECT_TRUE(f.screen->validate().empty());
    f.typeInto("notes", "Line one\nline two");
    EXPECT_EQ(f.form->value("notes"), Value("Line one\nline two"));
    // Long text is taller than the other rows, wherever it stands.
    EXPECT_EQ(f.screen->cellForKey("notes")->frame().height(), 110);
    EXPECT_EQ(f.screen->cellForKey("phone")->frame().height(), f.screen->tableView()->rowHeight());

    // The switch writes a boolean.
    auto toggle = std::dynamic_pointer_cast<Switch>(f.screen->cellForKey("news")->inputView());
    ASSERT_TRUE(toggle);
    // The news row lies below several others, one of them the tall notes row, so it is brought on
    // screen before its switch is tapped.
    f.screen->tableView()->scrollRectToVisible(f.screen->cellForKey("news")->frame(), false);
    f.driver.settle();
    f.driver.tap(f.driver.screenCenter(*toggle));
    EXPECT_EQ(f.form->value("news"), Value(true));

    // A multiple choice: the options screen with checkmarks; the row sums them up in the options' order.
    f.screen->tableView()->scrollRectToVisible(f.screen->cellForKey("days")->frame(), false);
    f.driver.settle();
    // Nothing is chosen yet, so the row shows the placeholder.
    EXPECT_EQ(f.screen->cellForKey("days")->detailTextLabel()->text(), "All");
    ASSERT_TRUE(f.driver.tap("Days"));
    // Gives the options screen time to slide in before its rows are tapped by title.
    f.driver.wait(1);
    ASSERT_EQ(f.nav->viewControllers().size(), 2u);
    // Each tap toggles an option. Wednesday, Monday and Tuesday are added in turn and the second
    // Tuesday takes it out again, which leaves Wednesday, Monday.
    for (const char* day : {"Wednesday", "Monday", "Tuesday", "Tuesday"}) {
        ASSERT_TRUE(f.driver.tap(day));
        f.driver.wait(0.5);
    }
    // The form keeps the order of the taps; only the summary on the row is put in the order of the
    // options.
    EXPECT_EQ(f.form->value("days"), Value(fnd::Array{Value("Wednesday"), Value("Monday")}));
    // A multiple choice stays open after each pick, so the test has to leave the screen itself.
    f.nav->popViewController(false);
    f.driver.settle();
    EXPECT_EQ(f.screen->cellForKey("days")->detailTextLabel()->text(), "Monday, Wednesday");

    // A single choice goes back once picked, and shows its option's title.
    ASSERT_TRUE(f.driver.tap("Hall"));
    f.driver.wait(1);
    ASSERT_TRUE(f.driver.tap("Hall 2"));
    f.driver.wait(1);
    // One controller on the stack means that the pick itself popped the options screen.
    EXPECT_EQ(f.nav->viewControllers().size(), 1u);
    EXPECT_EQ(f.form->value("hall"), Value(std::int64_t(2)));
    EXPECT_EQ(f.screen->cellForKey("hall")->detailTextLabel()->text(), "Hall 2");

    // A one-point rectangle on the last line of the content scrolls the table to its end, where
    // the button row is.
    f.screen->tableView()->scrollRectToVisible({0, f.screen->tableView()->contentSize().height - 1, 1, 1},
                                               false);
    f.driver.settle();
    ASSERT_TRUE(f.driver.tap("Search"));
    EXPECT_EQ(f.submitted, (std::vector<std::string>{"Ann Example"}));
}

// Covers a form nested in another one and the validation rules, the latter without any screen.
TEST(FormKit, SubformsAreInlineAndRulesByType) {
    auto signIn = std::make_shared<DictionaryForm>(
        std::vector<FormField>{field("email", "E-mail", FormFieldType::Email),
                               field("password", "Password", FormFieldType::Password)});
    FormField inline_ = field("signIn", "Sign in", FormFieldType::Subform);
    inline_.subform = signIn;
    auto outer = std::make_shared<DictionaryForm>(std::vector<FormField>{inline_});
    Driver driver;
    auto screen = std::make_shared<FormViewController>(outer);
    ViewController::setRootViewController(driver.mainWindow(),
                                          std::make_shared<NavigationController>(screen));
    driver.settle();
    // The sub-form field has no header of its own, so its title serves as the section's.
    EXPECT_EQ(screen->titleForHeaderInSection(*screen->tableView(), 0), "Sign in");
    auto cell = screen->cellForKey("password");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->form(), signIn) << "the row writes into the sub-form";

    // Each case pairs a type and a text with the expected verdict. A phone number may hold spaces,
    // brackets, a hyphen and a leading plus, but "12" is too short.
    struct Case {
        FormFieldType type;
        const char* value;
        bool valid;
    } cases[] = {
        {FormFieldType::Email, "a@b.co", true},    {FormFieldType::Email, "a@b", false},
        {FormFieldType::Email, "@b.co", false},    {FormFieldType::Email, "a b@c.de", false},
        {FormFieldType::Email, "a@b@c.de", false}, {FormFieldType::Phone, "+44 (0)20 7946-0958", true},
        {FormFieldType::Phone, "12", false},       {FormFieldType::Phone, "call me", false},
        {FormFieldType::Number, "12.5", true},     {FormFieldType::Number, "12a", false},
        {FormFieldType::Text, "", true},           {FormFieldType::Text, "anything", true},
    };
    for (const Case& c : cases) {
        FormField f = field("k", "Field", c.type);
        // validateFormValue returns a message for a bad value and nothing for a good one, hence
        // the negation.
        EXPECT_EQ(!validateFormValue(f, Value(c.value)).has_value(), c.valid) << c.value;
    }
    FormField custom = field("k", "Badge", FormFieldType::Text);
    // A validator follows the same convention: nullopt accepts, a text is the error shown. "12345"
    // has five characters and is refused.
    custom.validator = [](const Value& v) -> std::optional<std::string> {
        return v.stringValue().size() == 6 ? std::nullopt : std::optional<std::string>("Six characters");
    };
    EXPECT_EQ(validateFormValue(custom, Value("12345")), std::optional<std::string>("Six characters"));
    EXPECT_FALSE(validateFormValue(custom, Value()).has_value()) << "an optional field may stay empty";
}

// No value at all means the user never chose, and gives the placeholder; an empty array is a
// choice of nothing, and gives an empty text.
TEST(FormKit, AChoiceRowTellsNoChoiceFromAnEmptyOne) {
    FormField days = field("days", "Days", FormFieldType::Option);
    days.placeholder = "All";
    days.multipleChoice = true;
    days.options = {Value("Monday"), Value("Tuesday")};
    EXPECT_EQ(formOptionSummary(days, Value()), "All");
    EXPECT_EQ(formOptionSummary(days, Value(fnd::Array{})), "");
    EXPECT_EQ(formOptionSummary(days, Value(fnd::Array{Value("Tuesday"), Value("Monday")})),
              "Monday, Tuesday");
}
