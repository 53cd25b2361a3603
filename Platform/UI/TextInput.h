// What a text input tells the input system around its changes, and the directions positions move in.
#pragma once

namespace ui {

// Told before and after each change of a text input's text or selection.
class TextInputDelegate {
public:
    virtual ~TextInputDelegate() = default;
    virtual void selectionWillChange() {}
    virtual void selectionDidChange() {}
    virtual void textWillChange() {}
    virtual void textDidChange() {}
};

// Layout directions on the screen, and storage directions in the text.
enum class TextDirection { Right, Left, Up, Down, Forward, Backward };

enum class WritingDirection { Natural, LeftToRight, RightToLeft };

} // namespace ui
