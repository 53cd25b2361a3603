/*
 * Builds a message form from fields and a body that the caller supplies. The constructor only
 * keeps them and sets up the navigation bar; viewDidLoad places them in the root view, stacking
 * the lines downwards and giving the body what is left.
 */
#include "Platform/UI/ComposeForm.h"

#include "Platform/UI/BarItems.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/TextView.h"

namespace ui {

ComposeForm::ComposeForm(std::vector<Line> lines, double labelWidth, std::shared_ptr<TextView> body,
                         std::function<void()> cancel, std::function<void()> send)
    : lines_(std::move(lines)), labelWidth_(labelWidth), body_(std::move(body)) {
    setTitle("New Message");
    navigationItem().setLeftBarButtonItem(
        BarButtonItem::make(BarButtonSystemItem::Cancel, [cancel = std::move(cancel)](BarButtonItem&) { cancel(); }));
    navigationItem().setRightBarButtonItem(BarButtonItem::make(
        "Send", BarButtonItemStyle::Done, [send = std::move(send)](BarButtonItem&) { send(); }));
}

void ComposeForm::viewDidLoad() {
    ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(Color::white());
    double width = root->bounds().width();
    double y = 64;
    for (const Line& line : lines_) {
        auto label = std::make_shared<Label>(Rect{8, y, labelWidth_, 44});
        label->setText(line.title);
        label->setTextColor(Color::grey(0.5));
        root->addSubview(label);
        // With a label width of 70 in a 320 wide view the field starts at 80 and is 232 wide,
        // ending 8 short of the right edge.
        line.field->setFrame({labelWidth_ + 10, y + 6, width - labelWidth_ - 18, 32});
        line.field->setAutoresizingMask(Autoresizing::FlexibleWidth);
        root->addSubview(line.field);
        auto rule = std::make_shared<View>(Rect{0, y + 44, width, 1});
        rule->setBackgroundColor(Color::grey(0.8));
        rule->setAutoresizingMask(Autoresizing::FlexibleWidth);
        root->addSubview(rule);
        // A 44 high row plus its 1 high rule, so after two lines the body starts at 64 + 90 = 154.
        y += 45;
    }
    body_->setFrame({0, y, width, root->bounds().height() - y});
    body_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    root->addSubview(body_);
}

} // namespace ui
