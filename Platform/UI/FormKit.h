// The form kit: table forms built from a form object and its field descriptions (text, e-mail, phone,
// number, password, long text, switches, single and multiple choices, inline sub-forms, pushed screens and
// buttons), reading and writing the form's values by key and validating them.
#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/UI/TableScreen.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Form;
class FormFieldCell;

enum class FormFieldType {
    Text,
    LongText,
    Email,
    Phone,
    Number,
    Password,
    Boolean,
    // One of the options, or (multipleChoice) any number of them stored as an array.
    Option,
    Button,
    // The rows of another form, inline under the field's title.
    Subform,
    // A row that pushes the screen the field makes.
    Screen,
};

struct FormField {
    std::string key;
    std::string title;
    // A field with a header opens a new section (an empty header: one without a title).
    std::optional<std::string> header;
    FormFieldType type = FormFieldType::Text;
    std::string placeholder;
    std::vector<fnd::Value> options;
    bool multipleChoice = false;
    // How an option is shown; its text by default.
    std::function<std::string(const fnd::Value&)> optionTitle;
    // Buttons: what a tap does, with the button's cell (which gives its field and form).
    std::function<void(FormFieldCell&)> action;
    AutocapitalizationType autocapitalization = AutocapitalizationType::Sentences;
    bool autocorrection = true;
    // Text rows: the keyboard instead of the type's own.
    std::optional<KeyboardType> keyboardType;
    // The title's colour instead of the cell's (a form marks the rows it checks).
    std::optional<Color> titleColor;
    bool required = false;
    // A message when the value is not acceptable, checked after the type's own rule (e-mail, phone, number).
    std::function<std::optional<std::string>(const fnd::Value&)> validator;
    std::shared_ptr<Form> subform;
    std::function<std::shared_ptr<ViewController>()> screen;
};

class Form {
public:
    virtual ~Form() = default;
    virtual std::vector<FormField> fields() = 0;
    virtual fnd::Value value(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, const fnd::Value& value) = 0;
};

// A form whose values live in a dictionary: for forms without an object of their own, and tests.
class DictionaryForm : public Form {
public:
    explicit DictionaryForm(std::vector<FormField> fields = {}) : fields_(std::move(fields)) {}
    std::vector<FormField> fields() override { return fields_; }
    fnd::Value value(const std::string& key) const override;
    void setValue(const std::string& key, const fnd::Value& value) override { values_[key] = value; }
    void setFields(std::vector<FormField> fields) { fields_ = std::move(fields); }

private:
    std::vector<FormField> fields_;
    std::map<std::string, fnd::Value> values_;
};

struct FormError {
    std::string key;
    std::string message;
};

// The message for a value of the field, or nothing when it is acceptable.
std::optional<std::string> validateFormValue(const FormField& field, const fnd::Value& value);
// The text of a choice field's value: the chosen options' titles joined by ", ", or the placeholder when
// nothing is chosen (an empty array, chosen by a form that tells it from none, shows nothing).
std::string formOptionSummary(const FormField& field, const fnd::Value& value);

// One row of a form; buttons hand it to their action.
class FormFieldCell : public TableViewCell {
public:
    FormFieldCell(FormField field, std::shared_ptr<Form> form);
    const FormField& field() const { return field_; }
    std::shared_ptr<Form> form() const { return form_.lock(); }
    // The editing control of text rows (a text field, or a text view for long text), else null.
    ViewPtr inputView() const { return input_; }
    // Shows the form's current value again.
    void update();
    void layoutSubviews() override;
    std::string className() const override { return "FormFieldCell"; }

private:
    FormField field_;
    std::weak_ptr<Form> form_;
    ViewPtr input_;
    // The delegate that writes the input's edits into the form (inputs hold their delegates weakly).
    std::shared_ptr<void> bindings_;
};

class FormViewController : public TableScreen {
public:
    explicit FormViewController(std::shared_ptr<Form> form = nullptr);

    std::shared_ptr<Form> form() const { return form_; }
    void setForm(std::shared_ptr<Form> form);
    // Every field (sub-forms included) whose value is missing or not acceptable, in form order.
    std::vector<FormError> validate();
    // Re-reads the fields and values (after the program changed the form).
    void reloadForm();
    // The cell of the field with the key, made on first use.
    std::shared_ptr<FormFieldCell> cellForKey(const std::string& key);

    int numberOfSectionsInTableView(TableView&) override;
    int numberOfRowsInSection(TableView&, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath path) override;
    std::string titleForHeaderInSection(TableView&, int section) override;
    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath path) override;
    void didSelectRowAtIndexPath(TableView&, IndexPath path) override;

private:
    struct Row {
        FormField field;
        std::shared_ptr<Form> form;
        std::shared_ptr<FormFieldCell> cell;
    };
    struct Section {
        std::string title;
        std::vector<Row> rows;
    };
    void build();
    void addFields(const std::shared_ptr<Form>& form, std::vector<FormField> fields);
    Row* row(IndexPath path);

    std::shared_ptr<Form> form_;
    std::vector<Section> sections_;
};

// The choices of an option field, with checkmarks; single choices go back once one is picked.
class FormOptionsViewController : public TableScreen {
public:
    FormOptionsViewController(FormField field, std::shared_ptr<Form> form, std::function<void()> changed);
    int numberOfRowsInSection(TableView&, int) override { return int(field_.options.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath path) override;
    void didSelectRowAtIndexPath(TableView&, IndexPath path) override;

private:
    bool isChosen(const fnd::Value& option) const;
    FormField field_;
    std::weak_ptr<Form> form_;
    std::function<void()> changed_;
};

} // namespace ui
