// What the owner of a rich text view hears: editing, changes of text and selection, taps on links and highlights.
#pragma once

#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Color.h"
#include "Platform/UI/ScrollView.h"

#include <string>

class TroviTextView;

// Every callback is optional: a delegate says which it answers with answeredCallbacks(), which the view reads
// once when the delegate is set. It is also the text view's scroll view delegate.
class TroviTextViewDelegate : public ui::ScrollViewDelegate {
public:
    enum Callback : unsigned {
        ShouldBeginEditing = 1u << 0,
        ShouldEndEditing = 1u << 1,
        DidBeginEditing = 1u << 2,
        DidEndEditing = 1u << 3,
        DidChange = 1u << 4,
        DidChangeSelection = 1u << 5,
        DidSelectURL = 1u << 6,
        DidSelectBackgroundColor = 1u << 7,
    };
    virtual unsigned answeredCallbacks() const = 0;

    virtual bool troviTextViewShouldBeginEditing(TroviTextView&) { return true; }
    virtual bool troviTextViewShouldEndEditing(TroviTextView&) { return true; }
    virtual void troviTextViewDidBeginEditing(TroviTextView&) {}
    virtual void troviTextViewDidEndEditing(TroviTextView&) {}
    // After every setAttributedString, the view's own ones included.
    virtual void troviTextViewDidChange(TroviTextView&) {}
    // After every selection change made with notification.
    virtual void troviTextViewDidChangeSelection(TroviTextView&) {}
    // A link tapped while not editing.
    virtual void didSelectURL(TroviTextView&, const std::string& url) { (void)url; }
    // A highlighted passage tapped while not editing: its colour and the whole range of that colour.
    virtual void didSelectBackgroundColor(TroviTextView&, const gfx::Color& color, gfx::Range range) {
        (void)color;
        (void)range;
    }
};
