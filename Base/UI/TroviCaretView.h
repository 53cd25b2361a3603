// The caret of the rich text view: a bar in the caret colour that stays solid for a moment after each move and
// then blinks once a second.
#pragma once

#include "Platform/UI/View.h"

class TroviCaretView : public ui::View {
public:
    explicit TroviCaretView(const gfx::Rect& frame = {});

    // Stops blinking.
    void show();
    // Blinks again after a pause of 0.6 seconds.
    void delayBlink();
    // Blinks while in a view.
    void didMoveToSuperview() override;
    std::string className() const override { return "TroviCaretView"; }
};
