/*
 * Implements the view tree with its geometry, layout, invalidation and hit testing, together with
 * the layer that belongs to each view and the default passing of touches up the responder chain.
 * Setters follow one pattern: leave if nothing changes, record the shown value when inside an
 * animation block, store the new value and mark the affected window area. The stored values are
 * the final ones; presentation() lays the running animations over them for drawing. Tree changes
 * keep the subview lists, back pointers and window pointers in step and call the hooks around each
 * move. Views are expected to be owned by shared pointers.
 */
#include "Platform/UI/View.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/ViewInternals.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cmath>
#include <cxxabi.h>
#include <typeinfo>

namespace ui {

// --- Responder and touches ---

void Responder::touchesBegan(const Touches& touches, const Event& event) {
    // By default a touch climbs the responder chain until some responder overrides the method, and
    // is dropped at the end of the chain. The other three phases do the same.
    if (Responder* next = nextResponder())
        next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const Touches& touches, const Event& event) {
    if (Responder* next = nextResponder())
        next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const Touches& touches, const Event& event) {
    if (Responder* next = nextResponder())
        next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const Touches& touches, const Event& event) {
    if (Responder* next = nextResponder())
        next->touchesCancelled(touches, event);
}

// The stored location is in the coordinates of the root view, and a null view returns it
// unchanged.
Point Touch::locationInView(const View* view) const {
    return view ? view->convertPointFrom(location_, nullptr) : location_;
}

Point Touch::previousLocationInView(const View* view) const {
    return view ? view->convertPointFrom(previousLocation_, nullptr) : previousLocation_;
}

// --- Content modes ---

Rect contentRect(ContentMode mode, Size content, const Rect& in) {
    double w = content.width, h = content.height;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return in;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // An empty content has no aspect ratio, and dividing by its size would fail, so it takes
        // the whole rectangle.
        if (w <= 0 || h <= 0)
            return in;
        double sx = in.width() / w, sy = in.height() / h;
        // Content of 200 by 100 in a square of 100 has factors 0.5 and 1. Fit takes 0.5 and gives
        // 100 by 50, placed 25 down; fill takes 1 and gives 200 by 100, starting 50 left of the
        // square.
        double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        return {in.midX() - w * s / 2, in.midY() - h * s / 2, w * s, h * s};
    }
    case ContentMode::Center:
        return {in.midX() - w / 2, in.midY() - h / 2, w, h};
    case ContentMode::Top:
        return {in.midX() - w / 2, in.minY(), w, h};
    case ContentMode::Bottom:
        return {in.midX() - w / 2, in.maxY() - h, w, h};
    case ContentMode::Left:
        return {in.minX(), in.midY() - h / 2, w, h};
    case ContentMode::Right:
        return {in.maxX() - w, in.midY() - h / 2, w, h};
    case ContentMode::TopLeft:
        return {in.minX(), in.minY(), w, h};
    case ContentMode::TopRight:
        return {in.maxX() - w, in.minY(), w, h};
    case ContentMode::BottomLeft:
        return {in.minX(), in.maxY() - h, w, h};
    case ContentMode::BottomRight:
        return {in.maxX() - w, in.maxY() - h, w, h};
    }
    return in;
}

// --- Layer ---

namespace {

// Records the shown value of an animatable property before a change, when inside an animation block.
template <typename Getter> void recordBefore(View& view, AnimatableProperty property, Getter shown) {
    // Must run before the property is stored, because without a running animation the presentation
    // reads the stored value. Taking the shown value lets a change during an animation go on from
    // what is on screen.
    if (Animator::shared().currentBlock())
        Animator::shared().record(view, property, shown(view.presentation()));
}

} // namespace

// Builds the mapping from a view's bounds to its superview, with the steps applied from left to
// right. The values are passed in, so it serves both stored and animated states.
gfx::Homography projection(const View::Presentation& p, const Rect& parentBounds,
                           const gfx::Transform3D& sublayer, Point anchor) {
    // Bounds coordinates about the centre, the view's own transforms, its place, then the superlayer's
    // sublayer transform about the superlayer's anchor of it.
    gfx::Transform3D m = gfx::Transform3D::translation(-p.bounds.midX(), -p.bounds.midY(), 0)
                             .concat(gfx::Transform3D::fromAffine(p.transform))
                             .concat(p.transform3D)
                             .concat(gfx::Transform3D::translation(p.position.x, p.position.y, 0));
    if (!sublayer.isIdentity()) {
        // The anchor is given in fractions of the parent's bounds: {0.5, 0.5} in bounds of 100 by
        // 200 at the origin is the point (50, 100). The sublayer transform works about that point,
        // which for a perspective is where the depth converges.
        double ax = parentBounds.x() + parentBounds.width() * anchor.x;
        double ay = parentBounds.y() + parentBounds.height() * anchor.y;
        m = m.concat(gfx::Transform3D::translation(-ax, -ay, 0))
                .concat(sublayer)
                .concat(gfx::Transform3D::translation(ax, ay, 0));
    }
    return gfx::Homography::of(m);
}

void Layer::changed() {
    view_.invalidateOnScreen();
}

void Layer::setCornerRadius(double radius) {
    if (radius == cornerRadius_)
        return;
    // The shown value is read before the change but recorded after it, so by then the view already
    // holds its new value.
    std::optional<AnimValue> before;
    if (Animator::shared().currentBlock())
        before = view_.presentation().cornerRadius;
    cornerRadius_ = radius;
    changed();
    if (before)
        Animator::shared().record(view_, AnimatableProperty::CornerRadius, *before);
}

void Layer::setBorderWidth(double width) {
    if (width == borderWidth_)
        return;
    std::optional<AnimValue> before;
    if (Animator::shared().currentBlock())
        before = view_.presentation().borderWidth;
    borderWidth_ = width;
    changed();
    if (before)
        Animator::shared().record(view_, AnimatableProperty::BorderWidth, *before);
}

// Nothing is recorded with the animator, so inside an animation block the new colour is set
// without an animation.
void Layer::setBorderColor(const Color& color) {
    borderColor_ = color;
    changed();
}
void Layer::setShadowColor(const Color& color) {
    shadowColor_ = color;
    changed();
}
void Layer::setShadowOffset(Size offset) {
    // The shadow reaches outside the view, so the area covered by the old shadow and that of the
    // new one both need drawing. Opacity and radius do the same.
    changed();
    shadowOffset_ = offset;
    changed();
}
void Layer::setShadowOpacity(double opacity) {
    if (opacity == shadowOpacity_)
        return;
    std::optional<AnimValue> before;
    if (Animator::shared().currentBlock())
        before = view_.presentation().shadowOpacity;
    changed();
    shadowOpacity_ = opacity;
    changed();
    if (before)
        Animator::shared().record(view_, AnimatableProperty::ShadowOpacity, *before);
}
void Layer::setShadowRadius(double radius) {
    changed();
    shadowRadius_ = radius;
    changed();
}
void Layer::setShadowPath(std::optional<gfx::Path> path) {
    shadowPath_ = std::move(path);
    changed();
}
void Layer::setMaskPath(std::optional<gfx::Path> path) {
    maskPath_ = std::move(path);
    changed();
}
void Layer::setMask(gfx::ImagePtr image, const Rect& frame) {
    maskImage_ = std::move(image);
    maskFrame_ = frame;
    changed();
}
void Layer::setContents(gfx::ImagePtr image) {
    contents_ = std::move(image);
    changed();
}
void Layer::setContentsGravity(ContentMode mode) {
    contentsGravity_ = mode;
    changed();
}
void Layer::setContentsRect(const Rect& rect) {
    contentsRect_ = rect;
    changed();
}
// The layer keeps no opacity of its own. It shares the view's alpha, and setting it gets the same
// clamping and animation.
double Layer::opacity() const {
    return view_.alpha();
}
void Layer::setOpacity(double opacity) {
    view_.setAlpha(opacity);
}

void Layer::setTransform3D(const gfx::Transform3D& transform) {
    if (transform == transform3D_)
        return;
    recordBefore(view_, AnimatableProperty::Transform3D,
                 [](const View::Presentation& p) { return p.transform3D; });
    // Marks the place the view leaves as well as the one it moves to; the value to animate from
    // has been recorded just before.
    changed();
    transform3D_ = transform;
    changed();
}

void Layer::setSublayerTransform(const gfx::Transform3D& transform) {
    if (transform == sublayerTransform_)
        return;
    sublayerTransform_ = transform;
    changed();
}

void Layer::setSublayerTransformAnchor(Point unitPoint) {
    if (unitPoint.x == sublayerAnchor_.x && unitPoint.y == sublayerAnchor_.y)
        return;
    sublayerAnchor_ = unitPoint;
    changed();
}

void Layer::setZPosition(double z) {
    if (z == zPosition_)
        return;
    recordBefore(view_, AnimatableProperty::ZPosition,
                 [](const View::Presentation& p) { return p.zPosition; });
    zPosition_ = z;
    changed();
}

// True also for a view with no 3-D transform of its own when its superview applies a sublayer
// transform to its children. Such views need a homography where others do with an affine
// transform.
bool Layer::isProjected() const {
    const View* parent = view_.superviewRaw_;
    return !transform3D_.isIdentity() || (parent && !parent->layer_.sublayerTransform_.isIdentity());
}

// Uses the stored values and not the animated ones, so hit testing follows where a view will end
// up. Without a superview there is no sublayer transform to apply.
gfx::Homography Layer::homographyToSuperlayer() const {
    const View* parent = view_.superviewRaw_;
    View::Presentation p;
    p.position = view_.center_;
    p.bounds = view_.bounds_;
    p.transform = view_.transform_;
    p.transform3D = transform3D_;
    return projection(p, parent ? parent->bounds_ : Rect(),
                      parent ? parent->layer_.sublayerTransform_ : gfx::Transform3D(),
                      parent ? parent->layer_.sublayerAnchor_ : Point{0.5, 0.5});
}

// The point is in the superlayer's coordinates, unlike View::hitTest, which takes the view's own.
// Sublayers are searched before the layer's own bounds are checked, so one that sticks out is
// still found, and neither alpha nor userInteractionEnabled_ matters here.
View* Layer::hitTest(Point point) {
    if (view_.hidden_)
        return nullptr;
    std::optional<Point> local;
    if (isProjected()) {
        // A projection seen edge-on has no inverse, and then the layer cannot be hit.
        if (auto inverse = homographyToSuperlayer().inverted())
            local = inverse->apply(point);
    } else {
        local = view_.transformToSuperview().inverted().apply(point);
    }
    if (!local)
        return nullptr;
    auto order = view_.subviewsInDrawingOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (View* hit = (*it)->layer_.hitTest(*local))
            return hit;
    return view_.bounds_.contains(*local) ? &view_ : nullptr;
}

void Layer::renderInContext(gfx::Context& context) const {
    AffineTransform t = context.transform();
    // The square root of the determinant is the mean scale of the context: doubling both axes
    // gives 4 and so 2. It never goes below 1, so drawing made small keeps its full resolution.
    double scale = std::max(1.0, std::sqrt(std::abs(t.determinant())));
    Renderer::render(context.cairo(), view_, scale, false);
}

// --- View ---

View::View() : content_(std::make_unique<ContentCache>()) {}

View::View(const Rect& frame) : View() {
    setFrame(frame);
}

void View::setDrawingExtent(std::function<Rect(const Rect& bounds)> extent) {
    Renderer::setDrawingExtent(*this, std::move(extent));
    setNeedsDisplay();
}

View::~View() {
    // Subviews can outlive their superview when someone else holds them, so their back pointers
    // are cleared before they dangle.
    for (const ViewPtr& sub : subviews_) {
        sub->superviewRaw_ = nullptr;
        sub->superview_.reset();
    }
    if (layer_.hasAnimations())
        Animator::shared().layerLost(layer_);
}

std::string View::className() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Falls back to the raw type name when demangling fails. The "ui::" in front is cut off, so
    // "ui::Label" becomes "Label"; the demangled buffer is from malloc and must be freed here.
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    if (name.rfind("ui::", 0) == 0)
        name = name.substr(4);
    return name;
}

// Derived from centre, bounds size and transform. For a rotated view it is the upright rectangle
// around the turned shape.
Rect View::frame() const {
    Rect local(-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height());
    Rect r = transform_.isIdentity() ? local : transform_.apply(local);
    return r.offsetBy(center_.x, center_.y);
}

// Sets the centre and the size of the bounds, and leaves the origin of the bounds alone. Position
// and size are recorded as separate animations, each only if it changes.
void View::setFrame(const Rect& frame) {
    checkThread();
    Size oldSize = bounds_.size;
    Point newCenter = frame.center();
    if (newCenter == center_ && frame.size == oldSize)
        return;
    if (Animator::shared().currentBlock()) {
        Presentation shown = presentation();
        if (newCenter != center_)
            Animator::shared().record(*this, AnimatableProperty::Position, shown.position);
        if (frame.size != oldSize)
            Animator::shared().record(*this, AnimatableProperty::Bounds, shown.bounds);
    }
    // Called before and after the change, so that both the area left behind and the new one are
    // drawn. The other geometry setters do the same.
    invalidateOnScreen();
    center_ = newCenter;
    bounds_.size = frame.size;
    invalidateOnScreen();
    if (frame.size != oldSize)
        resizeSubviews(oldSize);
}

// The centre stays, so a larger size grows the frame evenly on all sides. A change of the origin
// alone moves the contents, which asks for layout but resizes no subview.
void View::setBounds(const Rect& bounds) {
    checkThread();
    if (bounds == bounds_)
        return;
    recordBefore(*this, AnimatableProperty::Bounds, [](const Presentation& p) { return p.bounds; });
    Size oldSize = bounds_.size;
    invalidateOnScreen();
    bounds_ = bounds;
    invalidateOnScreen();
    if (bounds.size != oldSize)
        resizeSubviews(oldSize);
    else
        setNeedsLayout();
}

void View::setCenter(Point center) {
    if (center == center_)
        return;
    recordBefore(*this, AnimatableProperty::Position, [](const Presentation& p) { return p.position; });
    invalidateOnScreen();
    center_ = center;
    invalidateOnScreen();
}

void View::setTransform(const AffineTransform& transform) {
    if (transform == transform_)
        return;
    recordBefore(*this, AnimatableProperty::Transform, [](const Presentation& p) { return p.transform; });
    invalidateOnScreen();
    transform_ = transform;
    invalidateOnScreen();
}

void View::setAlpha(double alpha) {
    // Clamped before the comparison, so setting 1.5 on an opaque view counts as no change.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_)
        return;
    recordBefore(*this, AnimatableProperty::Opacity, [](const Presentation& p) { return p.opacity; });
    alpha_ = alpha;
    invalidateOnScreen();
}

void View::setHidden(bool hidden) {
    checkThread();
    if (hidden == hidden_)
        return;
    hidden_ = hidden;
    invalidateOnScreen();
}

void View::setBackgroundColor(std::optional<Color> color) {
    if (color == backgroundColor_)
        return;
    // Only a change from one colour to another is animated. Setting or removing the background
    // takes effect at once, as there is no colour at one end to blend with.
    if (Animator::shared().currentBlock() && color && backgroundColor_)
        Animator::shared().record(*this, AnimatableProperty::BackgroundColor,
                                  presentation().backgroundColor.value_or(Color::clear()));
    backgroundColor_ = color;
    invalidateOnScreen();
}

void View::setClipsToBounds(bool clips) {
    clipsToBounds_ = clips;
    invalidateOnScreen();
}

void View::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    setNeedsDisplay();
}

// The nearest view up the tree with a tint of its own decides, this one included; with none the
// default blue is used.
Color View::tintColor() const {
    for (const View* v = this; v; v = v->superviewRaw_)
        if (v->tintColor_)
            return *v->tintColor_;
    return Color::rgb(0, 122 / 255.0, 1);
}

void View::setTintColor(std::optional<Color> color) {
    tintColor_ = color;
    setNeedsDisplay();
}

// --- Tree ---

Window* View::window() const {
    return window_;
}

// The raw pointer is what the walks up the tree use. The weak one stays empty while the superview
// has no shared owner, as during its construction, but the raw one is already good then.
void View::setSuperview(View* superview) {
    superviewRaw_ = superview;
    if (superview)
        superview_ = superview->weak_from_this();
    else
        superview_.reset();
}

// Sets the window of the whole subtree. Each view gets willMoveToWindow before its subviews change
// and didMoveToWindow after them, so in the latter the subtree is already in place.
void View::propagateWindow(Window* window) {
    if (window == window_)
        return;
    willMoveToWindow(window);
    window_ = window;
    // A copy, because the hooks called below may add or remove subviews.
    std::vector<ViewPtr> subviews = subviews_;
    for (const ViewPtr& sub : subviews)
        sub->propagateWindow(window);
    didMoveToWindow();
    if (window) {
        // Drawn again unless back in the window and under the tint it was drawn for.
        if (content_->window != window || content_->tint != tintColor())
            content_->dirty = true;
        needsLayout_ = true;
    }
}

void View::addSubview(const ViewPtr& view) {
    insertSubview(view, subviews_.size());
}

void View::insertSubview(const ViewPtr& view, std::size_t index) {
    checkThread();
    // Refuses a view that is this one or one of its ancestors, which would close the tree into a
    // loop.
    if (!view || view.get() == this || isDescendantOf(view.get()))
        return;
    // Keeps the view alive while its old superview lets go of it, perhaps the last owner.
    ViewPtr keep = view;
    if (view->superviewRaw_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t from = std::size_t(it - subviews_.begin());
        subviews_.erase(it);
        // The index counts places before the view was taken out. Moving A to index 2 in A, B, C
        // leaves B, C and lowers the index to 1, which gives B, A, C. A move within the same
        // superview calls no hooks.
        if (index > from)
            --index;
        subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), view);
        view->invalidateOnScreen();
        return;
    }
    view->willMoveToSuperview(this);
    if (view->superviewRaw_)
        view->removeFromSuperview();
    // The index is cut to the present size again, since the hooks just called can have changed the
    // list.
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), view);
    view->setSuperview(this);
    // The window is passed down before didMoveToSuperview runs, so that hook sees both the
    // superview and the window in place.
    view->propagateWindow(window_);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    view->setNeedsLayout();
    setNeedsLayout();
    view->invalidateOnScreen();
}

void View::insertSubviewAbove(const ViewPtr& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const ViewPtr& v) { return v.get() == sibling; });
    // An unknown sibling puts the view in front of all others; insertSubviewBelow puts it behind
    // all others in that case.
    insertSubview(view, it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(const ViewPtr& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const ViewPtr& v) { return v.get() == sibling; });
    insertSubview(view, it == subviews_.end() ? 0 : std::size_t(it - subviews_.begin()));
}

void View::bringSubviewToFront(const View* view) {
    auto it =
        std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == view; });
    if (it == subviews_.end())
        return;
    // A copy of the pointer, because erasing the entry would otherwise drop the reference that is
    // needed to insert it again. The last entry is drawn in front, as long as the z positions are
    // equal.
    ViewPtr v = *it;
    subviews_.erase(it);
    subviews_.push_back(v);
    v->invalidateOnScreen();
}

void View::sendSubviewToBack(const View* view) {
    auto it =
        std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == view; });
    if (it == subviews_.end())
        return;
    ViewPtr v = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), v);
    v->invalidateOnScreen();
}

// If either index is out of range, nothing is exchanged.
void View::exchangeSubviews(std::size_t a, std::size_t b) {
    if (a >= subviews_.size() || b >= subviews_.size())
        return;
    std::swap(subviews_[a], subviews_[b]);
    subviews_[a]->invalidateOnScreen();
    subviews_[b]->invalidateOnScreen();
}

void View::removeFromSuperview() {
    checkThread();
    View* parent = superviewRaw_;
    if (!parent)
        return;
    // The superview's list may hold the last reference, and the view is still used after it leaves
    // the list.
    ViewPtr keep = shared_from_this();
    parent->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    // Must come before the links are cut, since afterwards the view has neither a window nor a
    // place in it to mark.
    invalidateOnScreen();
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    setSuperview(nullptr);
    propagateWindow(nullptr);
    didMoveToSuperview();
    parent->setNeedsLayout();
}

bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superviewRaw_)
        if (v == view)
            return true;
    return false;
}

// Searches depth first, this view before its subviews, and returns the first match.
ViewPtr View::viewWithTag(long tag) {
    if (tag_ == tag)
        return shared_from_this();
    for (const ViewPtr& sub : subviews_)
        if (ViewPtr found = sub->viewWithTag(tag))
            return found;
    return nullptr;
}

// An explicitly set responder goes before the superview.
Responder* View::nextResponder() const {
    if (nextResponder_)
        return nextResponder_;
    return superviewRaw_;
}

// --- Layout ---

void View::resizeSubviews(Size oldSize) {
    setNeedsLayout();
    // The cached drawing was made for the old size.
    content_->dirty = true;
    if (!autoresizesSubviews_)
        return;
    Size newSize = bounds_.size;
    double dw = newSize.width - oldSize.width, dh = newSize.height - oldSize.height;
    if (dw == 0 && dh == 0)
        return;
    // The change is shared by the flexible parts of each axis in proportion to their sizes.
    auto share = [](double delta, bool flexA, double a, bool flexB, double b, bool flexC, double c,
                    double& da, double& db, double& dc) {
        da = db = dc = 0;
        int count = int(flexA) + int(flexB) + int(flexC);
        if (count == 0)
            return;
        // With the superview going from 100 to 140 wide, a view at 20, 60 wide, has 20 left on its
        // right. If its width and right margin are flexible, the 40 is split over 80: the width
        // gains 30 and the margin 10.
        double total = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
        // Flexible parts without any size have no proportions, so they share equally: 30 over
        // three parts is 10 each.
        if (total <= 0) {
            da = flexA ? delta / count : 0;
            db = flexB ? delta / count : 0;
            dc = flexC ? delta / count : 0;
            return;
        }
        da = flexA ? delta * a / total : 0;
        db = flexB ? delta * b / total : 0;
        dc = flexC ? delta * c / total : 0;
    };
    // Runs over a copy, since setFrame can reach code that changes the subviews. setFrame in turn
    // resizes the next level down.
    for (const ViewPtr& sub : std::vector<ViewPtr>(subviews_)) {
        unsigned mask = sub->autoresizingMask_;
        if (mask == Autoresizing::None)
            continue;
        Rect f = sub->frame();
        double left = f.x(), right = oldSize.width - f.maxX();
        double top = f.y(), bottom = oldSize.height - f.maxY();
        double dl, dwidth, dr, dt, dheight, db;
        share(dw, mask & Autoresizing::FlexibleLeftMargin, left, mask & Autoresizing::FlexibleWidth,
              f.width(), mask & Autoresizing::FlexibleRightMargin, right, dl, dwidth, dr);
        share(dh, mask & Autoresizing::FlexibleTopMargin, top, mask & Autoresizing::FlexibleHeight,
              f.height(), mask & Autoresizing::FlexibleBottomMargin, bottom, dt, dheight, db);
        sub->setFrame({f.x() + dl, f.y() + dt, f.width() + dwidth, f.height() + dheight});
    }
}

void View::setNeedsLayout() {
    checkThread();
    needsLayout_ = true;
}

void View::layoutIfNeeded() {
    checkThread();
    if (needsLayout_) {
        // Cleared before the call, so that a request made during layoutSubviews stays and is
        // served by the next pass.
        needsLayout_ = false;
        layoutSubviews();
    }
    // Superviews are laid out before their subviews, because their layout may set the subviews'
    // frames. The walk goes on below views that needed nothing themselves.
    for (const ViewPtr& sub : std::vector<ViewPtr>(subviews_))
        sub->layoutIfNeeded();
}

// Keeps the top left corner of the frame and changes only the size.
void View::sizeToFit() {
    Size fit = sizeThatFits(bounds_.size);
    Rect f = frame();
    setFrame({f.origin, fit});
}

// --- Display ---

void View::setNeedsDisplay() {
    checkThread();
    // The dirty flag has the cached drawing made again; invalidateOnScreen alone only shows the
    // cached one again, which is enough for moves and fades.
    content_->dirty = true;
    invalidateOnScreen();
}

void View::setNeedsDisplayInRect(const Rect& rect) {
    checkThread();
    (void)rect; // the cached drawing is made whole
    setNeedsDisplay();
}

void View::drawRect(gfx::Context& context, const Rect& rect) {
    (void)context;
    (void)rect;
    // Set only by this base version, so it tells a view without drawing of its own from one that
    // overrides drawRect and does not call the base.
    drawRectCalledBase_ = true;
}

// Marks the window area that the view covers now, as animated. Callers changing geometry therefore
// need it on both sides of the change. Outside a window there is nothing to mark.
void View::invalidateOnScreen() {
    if (!window_)
        return;
    // What a 3-D transform shows is bounded by the superview it is drawn in.
    if (superviewRaw_ && layer_.isProjected()) {
        // Grows the superview's bounds by their full size on each side, so 100 by 50 becomes 300
        // by 150 around the same centre.
        Rect area =
            superviewRaw_->bounds_.insetBy(-superviewRaw_->bounds_.width(), -superviewRaw_->bounds_.height());
        window_->invalidateRect(superviewRaw_->convertRectTo(area, nullptr));
        return;
    }
    Presentation p = presentation();
    Rect local = Renderer::visualRect(*this, p);
    // visualRect is in the superview's coordinates; a root view is its own window.
    Rect inWindow = superviewRaw_ ? superviewRaw_->convertRectTo(local, nullptr) : local;
    window_->invalidateRect(inWindow);
    // A subview past an edge that the view does not clip at (a pin's callout) moves and shows with it.
    if (!clipsToBounds_)
        invalidateOverhangs(inWindow);
}

// Marks subviews that reach past the outermost view's area. That rectangle is passed down
// unchanged, so deeper views are compared with what is already marked, and the walk ends at a view
// that clips.
void View::invalidateOverhangs(const Rect& inWindow) {
    for (const ViewPtr& sub : subviews_) {
        if (sub->hidden_ || sub->layer_.isProjected())
            continue;
        Rect area = convertRectTo(Renderer::visualRect(*sub, sub->presentation()), nullptr);
        if (area.minX() < inWindow.minX() || area.minY() < inWindow.minY() || area.maxX() > inWindow.maxX() ||
            area.maxY() > inWindow.maxY())
            window_->invalidateRect(area);
        if (!sub->clipsToBounds_)
            sub->invalidateOverhangs(inWindow);
    }
}

// --- Hit testing and conversions ---

ViewPtr View::hitTest(Point point, const Event* event) {
    // Hidden, disabled and almost transparent views take no touches, and neither do their
    // subviews.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01)
        return nullptr;
    // Checked before the subviews, so a subview outside this view's bounds gets no touches unless
    // pointInside is overridden.
    if (!pointInside(point, event))
        return nullptr;
    auto order = subviewsInDrawingOrder();
    // Goes through the drawing order backwards, so the view in front gets the touch. Positions are
    // the stored ones, so a moving view is hit at its destination.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        View& sub = **it;
        std::optional<Point> inSub;
        if (sub.layer_.isProjected()) {
            if (auto inverse = sub.layer_.homographyToSuperlayer().inverted())
                inSub = inverse->apply(point);
        } else {
            inSub = sub.transformToSuperview().inverted().apply(point);
        }
        if (!inSub)
            continue;
        if (ViewPtr hit = sub.hitTest(*inSub, event))
            return hit;
    }
    return shared_from_this();
}

bool View::pointInside(Point point, const Event*) const {
    return bounds_.contains(point);
}

// Moves the middle of the bounds to the origin, applies the transform, then moves to the centre.
// With bounds of 100 by 50 and the centre at (200, 100), the point (0, 0) goes to (-50, -25) and
// then to (150, 75).
AffineTransform View::transformToSuperview() const {
    return AffineTransform::translation(-bounds_.midX(), -bounds_.midY())
        .concat(transform_)
        .concat(AffineTransform::translation(center_.x, center_.y));
}

const View* View::root() const {
    const View* v = this;
    while (v->superviewRaw_)
        v = v->superviewRaw_;
    return v;
}

// Joins the steps from this view upwards and leaves out the root's own transform, so the result is
// in the root's coordinates.
AffineTransform View::transformToRoot() const {
    AffineTransform t;
    for (const View* v = this; v->superviewRaw_; v = v->superviewRaw_)
        t = t.concat(v->transformToSuperview());
    return t;
}

namespace {
// Points of different trees meet in screen coordinates, through the roots' own geometry.
AffineTransform toCommon(const View& v, const View* other, const View* root, const View* otherRoot,
                         AffineTransform toRoot) {
    (void)v;
    (void)other;
    // Within one tree the root's coordinates are common ground already. For two trees the root's
    // own bounds, transform and centre are added, which places both in the space that holds the
    // roots.
    if (otherRoot && otherRoot != root)
        return toRoot.concat(AffineTransform::translation(-root->bounds().midX(), -root->bounds().midY())
                                 .concat(root->transform())
                                 .concat(AffineTransform::translation(root->center().x, root->center().y)));
    return toRoot;
}
} // namespace

// A null view means the coordinates of this view's root. Otherwise the point goes up to the common
// space and back down through the inverse of the target's path.
Point View::convertPointTo(Point point, const View* view) const {
    const View* r = root();
    const View* vr = view ? view->root() : r;
    Point common = toCommon(*this, view, r, vr, transformToRoot()).apply(point);
    if (!view)
        return common;
    return toCommon(*view, this, vr, r, view->transformToRoot()).inverted().apply(common);
}

Point View::convertPointFrom(Point point, const View* view) const {
    if (!view)
        return transformToRoot().inverted().apply(point);
    return view->convertPointTo(point, this);
}

Rect View::convertRectTo(const Rect& rect, const View* view) const {
    const View* r = root();
    const View* vr = view ? view->root() : r;
    AffineTransform t = toCommon(*this, view, r, vr, transformToRoot());
    if (view)
        t = t.concat(toCommon(*view, this, vr, r, view->transformToRoot()).inverted());
    // Applied to the whole rectangle at once, so under a rotation the result is the upright
    // rectangle around it.
    return t.apply(rect);
}

Rect View::convertRectFrom(const Rect& rect, const View* view) const {
    if (!view)
        return transformToRoot().inverted().apply(rect);
    return view->convertRectTo(rect, this);
}

// --- Presentation ---

View::Presentation View::presentation() const {
    Presentation p;
    p.position = center_;
    p.bounds = bounds_;
    p.transform = transform_;
    p.opacity = alpha_;
    p.backgroundColor = backgroundColor_;
    p.cornerRadius = layer_.cornerRadius_;
    p.borderWidth = layer_.borderWidth_;
    p.borderColor = layer_.borderColor_;
    p.shadowOpacity = layer_.shadowOpacity_;
    p.contentsRect = layer_.contentsRect_;
    p.transform3D = layer_.transform3D_;
    p.sublayerTransform = layer_.sublayerTransform_;
    p.zPosition = layer_.zPosition_;
    if (layer_.animations_.empty())
        return p;
    double now = Animator::shared().now();
    for (const Layer::Entry& entry : layer_.animations_)
        if (std::optional<double> progress = entry.animation->progressAt(now))
            entry.animation->apply(p, *progress, *this);
    return p;
}

std::vector<ViewPtr> View::subviewsInDrawingOrder() const {
    bool layered = std::any_of(subviews_.begin(), subviews_.end(),
                               [](const ViewPtr& sub) { return sub->layer_.zPosition_ != 0; });
    if (!layered)
        return subviews_;
    // The stable sort keeps the subview order among equal z positions. Without any z position set,
    // the list is used as it is and no sort is needed.
    std::vector<ViewPtr> order = subviews_;
    std::stable_sort(order.begin(), order.end(), [](const ViewPtr& a, const ViewPtr& b) {
        return a->layer_.zPosition_ < b->layer_.zPosition_;
    });
    return order;
}

// The counterpart of frame() for what is on screen at this moment, in the middle of an animation.
Rect View::presentationFrame() const {
    Presentation p = presentation();
    Rect local(-p.bounds.width() / 2, -p.bounds.height() / 2, p.bounds.width(), p.bounds.height());
    return p.transform.apply(local).offsetBy(p.position.x, p.position.y);
}

} // namespace ui
