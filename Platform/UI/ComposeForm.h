// The form of the desktop's composers (mail, text message): labelled one-line fields over a text body, with
// Cancel and Send in its navigation bar.
#pragma once

#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class TextField;
class TextView;

class ComposeForm : public ViewController {
public:
    struct Line {
        std::string title;
        std::shared_ptr<TextField> field;
    };

    // `labelWidth` is the width of the lines' titles; `cancel` and `send` answer the two buttons.
    ComposeForm(std::vector<Line> lines, double labelWidth, std::shared_ptr<TextView> body,
                std::function<void()> cancel, std::function<void()> send);

    void viewDidLoad() override;

private:
    std::vector<Line> lines_;
    double labelWidth_;
    std::shared_ptr<TextView> body_;
};

} // namespace ui
