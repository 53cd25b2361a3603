// Gesture recognisers attached to views: the window's touches go to the recognisers of the touched view
// and its ancestors before the views see them.
#pragma once

#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/View.h"

namespace ui {

void addGestureRecognizer(View& view, std::shared_ptr<GestureRecognizer> recognizer);
void removeGestureRecognizer(View& view, const GestureRecognizer* recognizer);
std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers(const View& view);
// The view a recogniser is attached to.
ViewPtr gestureRecognizerView(const GestureRecognizer& recognizer);

// Makes the window hand its touches to recognisers (done for every window that exists when a recogniser
// is attached, and by the screens when they put their views in a window).
void installGestureSupport(Window& window);

} // namespace ui
