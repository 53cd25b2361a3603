// The comments screen's pictures: the speech bubble of the comment counter, the raised thumb of the likes,
// the paper airplane of the send button and the three dots of a comment's choices, drawn in white so that a
// tint or a blend gives them their colour exactly.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

namespace {

const gfx::Color socialWhite = gfx::Color::white();

// Two overlapping bubbles, the front one with a tail at its lower left.
void chat(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(socialWhite);
    c.setLineWidth(w * 0.08);
    c.setLineJoin(gfx::LineJoin::Round);
    c.stroke(gfx::Path::roundedRect({w * 0.36, h * 0.1, w * 0.56, h * 0.42}, w * 0.14));
    gfx::Path front;
    front.addRoundedRect({w * 0.08, h * 0.3, w * 0.6, h * 0.44}, gfx::CornerRadii::all(w * 0.16));
    c.setFillColor(socialWhite);
    c.fill(front);
    gfx::Path tail;
    tail.moveTo({w * 0.18, h * 0.68});
    tail.lineTo({w * 0.12, h * 0.92});
    tail.lineTo({w * 0.38, h * 0.72});
    tail.close();
    c.fill(tail);
}

// A raised thumb over a cuff.
void thumbsUp(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(socialWhite);
    c.fill(gfx::Path::roundedRect({w * 0.08, h * 0.44, w * 0.18, h * 0.48}, w * 0.04));
    gfx::Path hand;
    hand.moveTo({w * 0.32, h * 0.46});
    hand.lineTo({w * 0.48, h * 0.12});
    hand.quadCurveTo({w * 0.6, h * 0.06}, {w * 0.62, h * 0.2});
    hand.lineTo({w * 0.58, h * 0.38});
    hand.lineTo({w * 0.84, h * 0.38});
    hand.quadCurveTo({w * 0.96, h * 0.42}, {w * 0.92, h * 0.54});
    hand.lineTo({w * 0.84, h * 0.84});
    hand.quadCurveTo({w * 0.8, h * 0.92}, {w * 0.7, h * 0.92});
    hand.lineTo({w * 0.32, h * 0.92});
    hand.close();
    c.fill(hand);
}

// A paper airplane flying up to the right: a wing and the fold under it.
void paperAirplane(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    gfx::Path wing;
    wing.moveTo({w * 0.06, h * 0.46});
    wing.lineTo({w * 0.94, h * 0.08});
    wing.lineTo({w * 0.66, h * 0.9});
    wing.lineTo({w * 0.46, h * 0.58});
    wing.close();
    c.setFillColor(socialWhite);
    c.fill(wing);
    gfx::Path fold;
    fold.moveTo({w * 0.46, h * 0.58});
    fold.lineTo({w * 0.94, h * 0.08});
    fold.lineTo({w * 0.4, h * 0.9});
    fold.close();
    c.setFillColor(gfx::Color::grey(0.8));
    c.fill(fold);
}

// Three dots in a row.
void more(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    double d = w * 0.2;
    c.setFillColor(socialWhite);
    for (double x : {w * 0.1, w * 0.4, w * 0.7})
        c.fillEllipse({x, h / 2 - d / 2, d, d});
}

} // namespace

std::vector<NamedImage> socialImages() {
    return {{"chat-2", {22, 22}, chat},
            {"thumbs-up", {22, 22}, thumbsUp},
            {"paper-airplane", {24, 24}, paperAirplane},
            {"more", {22, 22}, more}};
}
