/*
 * Turns a form's field descriptions into table rows with editing controls, and checks the values
 * they produce. The form screen builds its sections on first need, laying nested forms out inline,
 * and each row remembers the form that owns its field and the cell made for it. Edits go straight
 * to that form under the field's key, and a cell reads them back when it is updated. Fields with
 * options are edited on a second screen, which writes to the same form and then calls back so that
 * the row's summary is refreshed. The values live in the form, so sections and cells can be
 * dropped and rebuilt.
 */
#include "Platform/UI/FormKit.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextView.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ui {

namespace {

constexpr double TitleWidth = 110;
constexpr double LongTextHeight = 110;

bool isTextType(FormFieldType type) {
    return type == FormFieldType::Text || type == FormFieldType::Email || type == FormFieldType::Phone ||
           type == FormFieldType::Number || type == FormFieldType::Password;
}

std::string optionText(const FormField& field, const fnd::Value& option) {
    return field.optionTitle ? field.optionTitle(option) : option.stringValue();
}

// True for an empty string as well. The unsigned char parameter matters because isspace is
// undefined for negative char values.
bool isBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

// Passes text field edits on to the form.
class TextFieldBinding : public TextFieldDelegate {
public:
    TextFieldBinding(std::string key, std::weak_ptr<Form> form)
        : key_(std::move(key)), form_(std::move(form)) {}
    // This is asked before the field changes, so the coming text is worked out here: "abcd" with
    // range {1, 2} replaced by "X" is stored as "aXd". The range is applied to UTF-16 units, and
    // one past the end is clamped, which turns the edit into an append. Returning true lets the
    // field make the same change itself.
    bool shouldChangeCharactersInRange(TextField& field, TextRange range,
                                       const std::string& replacement) override {
        if (auto form = form_.lock()) {
            std::u16string now = gfx::toUTF16(field.text());
            std::u16string with = gfx::toUTF16(replacement);
            std::size_t at = std::min(range.location, now.size());
            now.replace(at, std::min(range.length, now.size() - at), with);
            form->setValue(key_, fnd::Value(gfx::toUTF8(now)));
        }
        return true;
    }
    bool textFieldShouldReturn(TextField& field) override {
        field.resignFirstResponder();
        return true;
    }

private:
    std::string key_;
    std::weak_ptr<Form> form_;
};

// Here the notice comes after the edit, so the view's whole text can be stored as it is.
class TextViewBinding : public TextViewDelegate {
public:
    TextViewBinding(std::string key, std::weak_ptr<Form> form)
        : key_(std::move(key)), form_(std::move(form)) {}
    void textViewDidChange(TextView& view) override {
        if (auto form = form_.lock())
            form->setValue(key_, fnd::Value(view.text()));
    }

private:
    std::string key_;
    std::weak_ptr<Form> form_;
};

} // namespace

fnd::Value DictionaryForm::value(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? fnd::Value() : it->second;
}

// Returns the message to show, or nothing when the value passes. Emptiness is settled first: a
// string of spaces or an empty array counts as empty, and an optional empty field passes without
// its type check or validator running.
std::optional<std::string> validateFormValue(const FormField& field, const fnd::Value& value) {
    std::string textValue = value.isText() ? std::string(value.asText()) : std::string();
    bool empty =
        value.isNull() || (value.isText() && isBlank(textValue)) || (value.isArray() && value.empty());
    if (empty) {
        if (field.required)
            return fnd::formatLocalized(localizedText("Form.Required", "%@ is required."), field.title);
        return std::nullopt;
    }
    if (value.isText()) {
        std::string t = textValue;
        switch (field.type) {
        case FormFieldType::Email: {
            auto at = t.find('@');
            // Searching from at + 2 demands at least one character between the "@" and the dot. In
            // "a@.com" the "@" is at 1 and the search starts at 3, past the dot, so the address is
            // refused.
            auto dot = at == std::string::npos ? std::string::npos : t.find('.', at + 2);
            if (at == 0 || at == std::string::npos || dot == std::string::npos || dot + 1 >= t.size() ||
                t.find(' ') != std::string::npos || t.find('@', at + 1) != std::string::npos)
                return fnd::formatLocalized(
                    localizedText("Form.InvalidEmail", "%@ is not a valid e-mail address."), field.title);
            break;
        }
        case FormFieldType::Phone: {
            int digits = 0;
            // Punctuation is allowed but not counted, so "12-34" gives 4 digits. A foreign
            // character drops the count far below the limit: "123a4" ends at -999 and is refused.
            for (unsigned char c : t) {
                if (std::isdigit(c))
                    ++digits;
                else if (!std::strchr("+ -().", c))
                    digits = -1000;
            }
            if (digits < 3)
                return fnd::formatLocalized(
                    localizedText("Form.InvalidPhone", "%@ is not a valid phone number."), field.title);
            break;
        }
        case FormFieldType::Number: {
            // strtod leaves end at the first character it did not read. If that is the start,
            // there was no number; otherwise only blanks may follow, so "12 " passes and "12kg"
            // does not.
            char* end = nullptr;
            std::strtod(t.c_str(), &end);
            if (end == t.c_str() || !isBlank(end))
                return fnd::formatLocalized(localizedText("Form.InvalidNumber", "%@ is not a number."),
                                            field.title);
            break;
        }
        default:
            break;
        }
    }
    // The field's own validator sees only values that are not empty and, for text, have already
    // passed the check for their type.
    if (field.validator)
        return field.validator(value);
    return std::nullopt;
}

// With options A, B, C and the value [C, A] the result is "A, C". Array entries that are not among
// the options are left out, whereas a single value is shown without being looked up.
std::string formOptionSummary(const FormField& field, const fnd::Value& value) {
    std::string out;
    auto add = [&](const fnd::Value& v) {
        if (!out.empty())
            out += ", ";
        out += optionText(field, v);
    };
    if (value.isArray()) {
        // In the options' order, whatever order they were chosen in.
        for (const fnd::Value& option : field.options)
            if (std::find(value.asArray().begin(), value.asArray().end(), option) != value.asArray().end())
                add(option);
    } else if (!value.isNull()) {
        add(value);
    }
    // The placeholder stands for no choice at all; an empty choice shows nothing.
    return out.empty() && !value.isArray() ? field.placeholder : out;
}

// --- FormFieldCell ---

FormFieldCell::FormFieldCell(FormField field, std::shared_ptr<Form> form)
    : TableViewCell(field.type == FormFieldType::Option || field.type == FormFieldType::Screen
                        ? TableViewCellStyle::Value1
                        : TableViewCellStyle::Default,
                    "FormField"),
      field_(std::move(field)), form_(form) {
    textLabel().setText(field_.title);
    if (field_.titleColor)
        textLabel().setTextColor(*field_.titleColor);
    // Rows that are edited in place show no highlight; the button and disclosure branches below
    // turn it back on.
    setSelectionStyle(TableViewCellSelectionStyle::None);
    if (isTextType(field_.type)) {
        auto input = std::make_shared<TextField>();
        input->setPlaceholder(field_.placeholder.empty() ? field_.title : field_.placeholder);
        input->setAccessibilityLabel(field_.title.empty() ? field_.key : field_.title);
        input->setSecureTextEntry(field_.type == FormFieldType::Password);
        input->traits.autocapitalizationType = field_.autocapitalization;
        input->traits.autocorrection = field_.autocorrection;
        // A long value (an e-mail address, say) is shown whole, smaller, beside its title.
        input->adjustsFontSizeToFitWidth = true;
        input->minimumFontSize = 10;
        // The type's settings come after the field's own traits and override them, so an e-mail
        // field never capitalizes or corrects, whatever the field asked for.
        switch (field_.type) {
        case FormFieldType::Email:
            input->traits.keyboardType = KeyboardType::EmailAddress;
            input->traits.autocapitalizationType = AutocapitalizationType::None;
            input->traits.autocorrection = false;
            break;
        case FormFieldType::Phone:
            input->traits.keyboardType = KeyboardType::PhonePad;
            break;
        case FormFieldType::Number:
            input->traits.keyboardType = KeyboardType::DecimalPad;
            break;
        case FormFieldType::Password:
            input->traits.autocapitalizationType = AutocapitalizationType::None;
            input->traits.autocorrection = false;
            break;
        default:
            break;
        }
        // An explicit keyboard is applied last and so wins over the one chosen by type.
        if (field_.keyboardType)
            input->traits.keyboardType = *field_.keyboardType;
        auto binding = std::make_shared<TextFieldBinding>(field_.key, form_);
        input->setDelegate(binding);
        // The cell keeps the binding alive as long as the field.
        bindings_ = binding;
        input_ = input;
        contentView().addSubview(input);
    } else if (field_.type == FormFieldType::LongText) {
        auto input = std::make_shared<TextView>();
        input->setFont(gfx::Font::system(15));
        input->setAccessibilityLabel(field_.title.empty() ? field_.key : field_.title);
        auto binding = std::make_shared<TextViewBinding>(field_.key, form_);
        input->setDelegate(binding);
        bindings_ = binding;
        input_ = input;
        contentView().addSubview(input);
    } else if (field_.type == FormFieldType::Boolean) {
        auto toggle = std::make_shared<Switch>();
        toggle->setAccessibilityLabel(field_.title);
        // The handler captures a weak form and a copy of the key, so the switch does not keep the
        // form alive and a late change does nothing.
        std::weak_ptr<Form> weakForm = form_;
        std::string key = field_.key;
        toggle->addTarget(
            this,
            [weakForm, key](Control& control) {
                if (auto f = weakForm.lock())
                    f->setValue(key, fnd::Value(static_cast<Switch&>(control).isOn()));
            },
            ControlEventValueChanged);
        setAccessoryView(toggle);
        input_ = toggle;
    } else if (field_.type == FormFieldType::Button) {
        textLabel().setTextAlignment(gfx::TextAlignment::Center);
        textLabel().setTextColor(Color::rgb(0, 122 / 255.0, 1));
        setSelectionStyle(TableViewCellSelectionStyle::Default);
    } else {
        // A Subform field that has no form attached also ends up here, as a plain disclosure row.
        setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        setSelectionStyle(TableViewCellSelectionStyle::Default);
    }
    // Fills the new control with the form's present value, so a fresh cell needs no separate
    // update.
    update();
}

// Copies the form's value into whichever control the cell holds. A null value clears the text, and
// once the form is gone the control keeps what it shows. Cells without a control fall through to
// the option summary; buttons and screens have nothing to refresh.
void FormFieldCell::update() {
    auto form = form_.lock();
    if (!form)
        return;
    fnd::Value value = form->value(field_.key);
    if (auto* field = dynamic_cast<TextField*>(input_.get()))
        field->setText(value.isNull() ? std::string() : value.stringValue());
    else if (auto* view = dynamic_cast<TextView*>(input_.get()))
        view->setText(value.isNull() ? std::string() : value.stringValue());
    else if (auto* toggle = dynamic_cast<Switch*>(input_.get()))
        toggle->setOn(value.boolValue());
    else if (field_.type == FormFieldType::Option && detailTextLabel())
        detailTextLabel()->setText(formOptionSummary(field_, value));
}

// The base class lays the cell out first, and the frames set here then replace its own. A switch
// is skipped because it sits in the accessory view rather than the content view.
void FormFieldCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    if (!input_ || field_.type == FormFieldType::Boolean)
        return;
    Rect b = contentView().bounds();
    // The title takes the strip from 4 to 28 and the editor the rest. In a content view 110 high
    // the editor gets 110 - 32 = 78, leaving 4 below it.
    if (field_.type == FormFieldType::LongText) {
        textLabel().setFrame({15, 4, b.width() - 30, 24});
        input_->setFrame({10, 28, b.width() - 20, b.height() - 32});
        return;
    }
    bool titled = !field_.title.empty();
    // In a content view 320 wide, a titled input starts at 125 and is 320 - 125 - 10 = 185 wide;
    // without a title it starts at 15 and is 295 wide.
    double x = titled ? 15 + TitleWidth : 15;
    if (titled)
        textLabel().setFrame({15, 0, TitleWidth - 8, b.height()});
    input_->setFrame({x, 6, b.width() - x - 10, b.height() - 12});
}

// --- FormViewController ---

FormViewController::FormViewController(std::shared_ptr<Form> form)
    : TableScreen(TableViewStyle::Grouped), form_(std::move(form)) {}

void FormViewController::setForm(std::shared_ptr<Form> form) {
    form_ = std::move(form);
    reloadForm();
}

// Clearing the sections also drops the rows' kept cells. They are built again from the form when
// the table next asks.
void FormViewController::reloadForm() {
    sections_.clear();
    if (tableView())
        tableView()->reloadData();
}

// Sections that are not empty mean the work is done. Methods that read sections_ call this or
// row() first, so it must stay cheap to repeat.
void FormViewController::build() {
    if (!sections_.empty() || !form_)
        return;
    addFields(form_, form_->fields());
}

// Takes the fields by value so that they can be moved into the rows. A field starts a section only
// if it has a header or is the first. Name, a subform "Address" holding Street, then Phone without
// a header give an untitled section with Name, and "Address" with both Street and Phone.
void FormViewController::addFields(const std::shared_ptr<Form>& form, std::vector<FormField> fields) {
    for (FormField& field : fields) {
        if (field.type == FormFieldType::Subform && field.subform) {
            // Its rows follow inline, in a section titled by the field.
            if (sections_.empty() || !sections_.back().rows.empty())
                sections_.push_back({field.header.value_or(field.title), {}});
            else if (sections_.back().title.empty())
                sections_.back().title = field.header.value_or(field.title);
            // Passing the nested form as owner makes its rows read and write that form, so equal
            // keys in the outer form do not clash.
            addFields(field.subform, field.subform->fields());
            continue;
        }
        if (field.header || sections_.empty())
            sections_.push_back({field.header.value_or(std::string()), {}});
        sections_.back().rows.push_back({std::move(field), form, nullptr});
    }
}

// Gives null for a path outside the sections. The sign is tested before the cast, since a negative
// index would become a huge size_t. The pointer is good only until the sections are rebuilt.
FormViewController::Row* FormViewController::row(IndexPath path) {
    build();
    if (path.section < 0 || std::size_t(path.section) >= sections_.size())
        return nullptr;
    auto& rows = sections_[std::size_t(path.section)].rows;
    if (path.row < 0 || std::size_t(path.row) >= rows.size())
        return nullptr;
    return &rows[std::size_t(path.row)];
}

// Makes the cell if the table has not asked for it yet and stores it in the row, so the table
// later shows this same cell. When nested forms share a key the first row in display order wins,
// and an empty key finds nothing.
std::shared_ptr<FormFieldCell> FormViewController::cellForKey(const std::string& key) {
    build();
    for (std::size_t s = 0; s < sections_.size(); ++s)
        for (std::size_t r = 0; r < sections_[s].rows.size(); ++r)
            if (sections_[s].rows[r].field.key == key && !key.empty()) {
                Row& found = sections_[s].rows[r];
                if (!found.cell)
                    found.cell = std::make_shared<FormFieldCell>(found.field, found.form);
                return found.cell;
            }
    return nullptr;
}

// Gives at most one error per row, in display order, and covers rows that were never scrolled into
// view because it reads the forms and not the cells.
std::vector<FormError> FormViewController::validate() {
    build();
    std::vector<FormError> errors;
    for (const Section& section : sections_)
        for (const Row& r : section.rows) {
            // Buttons and screens are not checked, even when marked as required.
            if (r.field.type == FormFieldType::Button || r.field.type == FormFieldType::Screen || !r.form)
                continue;
            if (auto message = validateFormValue(r.field, r.form->value(r.field.key)))
                errors.push_back({r.field.key, *message});
        }
    return errors;
}

int FormViewController::numberOfSectionsInTableView(TableView&) {
    build();
    return int(sections_.size());
}

int FormViewController::numberOfRowsInSection(TableView&, int section) {
    build();
    return section >= 0 && std::size_t(section) < sections_.size()
               ? int(sections_[std::size_t(section)].rows.size())
               : 0;
}

// A new cell has already filled itself in its constructor, so only a kept one needs updating to
// pick up values set since. A path without a row gets a blank cell instead of null.
std::shared_ptr<TableViewCell> FormViewController::cellForRowAtIndexPath(TableView&, IndexPath path) {
    Row* r = row(path);
    if (!r)
        return std::make_shared<TableViewCell>();
    // Each row keeps its own cell: its editing control holds what is being typed.
    if (!r->cell)
        r->cell = std::make_shared<FormFieldCell>(r->field, r->form);
    else
        r->cell->update();
    return r->cell;
}

std::string FormViewController::titleForHeaderInSection(TableView&, int section) {
    build();
    return section >= 0 && std::size_t(section) < sections_.size() ? sections_[std::size_t(section)].title
                                                                   : std::string();
}

std::optional<double> FormViewController::heightForRowAtIndexPath(TableView& table, IndexPath path) {
    Row* r = row(path);
    if (r && r->field.type == FormFieldType::LongText)
        return LongTextHeight;
    // Every row answers: the table asks the first row only to learn whether the rows differ.
    return table.rowHeight();
}

void FormViewController::didSelectRowAtIndexPath(TableView& table, IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    Row* r = row(path);
    if (!r)
        return;
    // Copies: an action may rebuild the form.
    FormField field = r->field;
    std::shared_ptr<Form> form = r->form;
    // This reference keeps the cell alive through the action even if the action clears the
    // sections; r itself must not be used after that.
    std::shared_ptr<FormFieldCell> cell = r->cell;
    switch (field.type) {
    case FormFieldType::Button:
        if (field.action && cell)
            field.action(*cell);
        break;
    case FormFieldType::Option:
        if (auto* navigation = navigationController()) {
            // The callback holds the cell weakly, so if the form is rebuilt while the options are
            // showing, the old cell can go and the refresh is skipped.
            std::weak_ptr<FormFieldCell> weakCell = cell;
            auto options = std::make_shared<FormOptionsViewController>(field, form, [weakCell] {
                if (auto c = weakCell.lock())
                    c->update();
            });
            navigation->pushViewController(options, true);
        }
        break;
    case FormFieldType::Screen:
        if (auto* navigation = navigationController(); navigation && field.screen)
            if (auto screen = field.screen())
                navigation->pushViewController(screen, true);
        break;
    default:
        // A tap anywhere on the row, such as on its title, starts editing when the control can
        // become first responder.
        if (auto* input = cell ? dynamic_cast<Responder*>(cell->inputView().get()) : nullptr)
            input->becomeFirstResponder();
        break;
    }
}

// --- FormOptionsViewController ---

FormOptionsViewController::FormOptionsViewController(FormField field, std::shared_ptr<Form> form,
                                                     std::function<void()> changed)
    : TableScreen(TableViewStyle::Grouped), field_(std::move(field)), form_(form),
      changed_(std::move(changed)) {
    setTitle(field_.title);
}

// An array counts as a set of choices and other values are compared whole, so one test serves both
// single and multiple choice. Nothing is chosen once the form is gone.
bool FormOptionsViewController::isChosen(const fnd::Value& option) const {
    auto form = form_.lock();
    if (!form)
        return false;
    fnd::Value value = form->value(field_.key);
    if (value.isArray())
        return std::find(value.asArray().begin(), value.asArray().end(), option) != value.asArray().end();
    return value == option;
}

std::shared_ptr<TableViewCell> FormOptionsViewController::cellForRowAtIndexPath(TableView& table,
                                                                                IndexPath path) {
    auto cell = table.dequeueReusableCellWithIdentifier("FormOption");
    if (!cell)
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "FormOption");
    const fnd::Value& option = field_.options[std::size_t(path.row)];
    cell->textLabel().setText(optionText(field_, option));
    // Both states are set explicitly, because a reused cell may still carry the checkmark of
    // another option.
    cell->setAccessoryType(isChosen(option) ? TableViewCellAccessoryType::Checkmark
                                            : TableViewCellAccessoryType::None);
    return cell;
}

void FormOptionsViewController::didSelectRowAtIndexPath(TableView& table, IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    auto form = form_.lock();
    if (!form || path.row < 0 || std::size_t(path.row) >= field_.options.size())
        return;
    const fnd::Value& option = field_.options[std::size_t(path.row)];
    // A tap toggles the option: from [A, B], tapping B stores [A], and tapping A then stores null.
    // A stored value that is not an array is replaced by a new list. New choices go at the end,
    // whatever their place among the options.
    if (field_.multipleChoice) {
        fnd::Array chosen;
        fnd::Value value = form->value(field_.key);
        if (value.isArray())
            chosen = value.asArray();
        auto it = std::find(chosen.begin(), chosen.end(), option);
        if (it == chosen.end())
            chosen.push_back(option);
        else
            chosen.erase(it);
        // Nothing chosen reads as no value, as the forms expect.
        form->setValue(field_.key, chosen.empty() ? fnd::Value() : fnd::Value(std::move(chosen)));
        // The marks are redone after the form is written, because isChosen reads them from there.
        // Rows out of sight get theirs when their cells are next requested.
        for (IndexPath shown : table.indexPathsForVisibleRows())
            if (auto cell = table.cellForRowAtIndexPath(shown))
                cell->setAccessoryType(isChosen(field_.options[std::size_t(shown.row)])
                                           ? TableViewCellAccessoryType::Checkmark
                                           : TableViewCellAccessoryType::None);
        if (changed_)
            changed_();
        return;
    }
    // A single choice is stored as the bare option, not as an array. It must be written before
    // changed_ runs, since the callback reads the form again for the row's summary. Tapping the
    // option already chosen keeps it and still leaves the screen.
    form->setValue(field_.key, option);
    if (changed_)
        changed_();
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

} // namespace ui
