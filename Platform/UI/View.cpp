#include "Platform/UI/View.h"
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

Point Touch::locationInView(const View* view) const {
    return view ? view->convertPointFrom(m_location, nullptr) : m_location;
}

Point Touch::previousLocationInView(const View* view) const {
    return view ? view->convertPointFrom(m_previousLocation, nullptr) : m_previousLocation;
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
        if (w <= 0 || h <= 0)
            return in;
        double sx = in.width() / w, sy = in.height() / h;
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

void Layer::changed() {
    m_view.invalidateOnScreen();
}

namespace {

// Records the shown value of an animatable property before a change, when inside an animation block.
template <typename Getter> void recordBefore(View& view, AnimatableProperty property, Getter shown) {
    if (Animator::shared().currentBlock())
        Animator::shared().record(view, property, shown(view.presentation()));
}

} // namespace

void Layer::setCornerRadius(double radius) {
    if (radius == m_cornerRadius)
        return;
    std::optional<AnimValue> before;
    if (Animator::shared().currentBlock())
        before = m_view.presentation().cornerRadius;
    m_cornerRadius = radius;
    changed();
    if (before)
        Animator::shared().record(m_view, AnimatableProperty::CornerRadius, *before);
}

void Layer::setBorderWidth(double width) {
    if (width == m_borderWidth)
        return;
    std::optional<AnimValue> before;
    if (Animator::shared().currentBlock())
        before = m_view.presentation().borderWidth;
    m_borderWidth = width;
    changed();
    if (before)
        Animator::shared().record(m_view, AnimatableProperty::BorderWidth, *before);
}

void Layer::setBorderColor(const Color& color) {
    m_borderColor = color;
    changed();
}
void Layer::setShadowColor(const Color& color) {
    m_shadowColor = color;
    changed();
}
void Layer::setShadowOffset(Size offset) {
    changed();
    m_shadowOffset = offset;
    changed();
}
void Layer::setShadowOpacity(double opacity) {
    if (opacity == m_shadowOpacity)
        return;
    std::optional<AnimValue> before;
    if (Animator::shared().currentBlock())
        before = m_view.presentation().shadowOpacity;
    changed();
    m_shadowOpacity = opacity;
    changed();
    if (before)
        Animator::shared().record(m_view, AnimatableProperty::ShadowOpacity, *before);
}
void Layer::setShadowRadius(double radius) {
    changed();
    m_shadowRadius = radius;
    changed();
}
void Layer::setShadowPath(std::optional<gfx::Path> path) {
    m_shadowPath = std::move(path);
    changed();
}
void Layer::setMaskPath(std::optional<gfx::Path> path) {
    m_maskPath = std::move(path);
    changed();
}
void Layer::setMask(gfx::ImagePtr image, const Rect& frame) {
    m_maskImage = std::move(image);
    m_maskFrame = frame;
    changed();
}
void Layer::setContents(gfx::ImagePtr image) {
    m_contents = std::move(image);
    changed();
}
void Layer::setContentsGravity(ContentMode mode) {
    m_contentsGravity = mode;
    changed();
}
void Layer::setContentsRect(const Rect& rect) {
    m_contentsRect = rect;
    changed();
}
double Layer::opacity() const {
    return m_view.alpha();
}
void Layer::setOpacity(double opacity) {
    m_view.setAlpha(opacity);
}

void Layer::renderInContext(gfx::Context& context) const {
    AffineTransform t = context.transform();
    double scale = std::max(1.0, std::sqrt(std::abs(t.determinant())));
    Renderer::render(context.cairo(), m_view, scale, false);
}

// --- View ---

View::View() : m_content(std::make_unique<ContentCache>()) {}

View::View(const Rect& frame) : View() {
    setFrame(frame);
}

View::~View() {
    for (const ViewPtr& sub : m_subviews) {
        sub->m_superviewRaw = nullptr;
        sub->m_superview.reset();
    }
    if (m_layer.hasAnimations())
        Animator::shared().layerLost(m_layer);
}

std::string View::className() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    if (name.rfind("ui::", 0) == 0)
        name = name.substr(4);
    return name;
}

Rect View::frame() const {
    Rect local(-m_bounds.width() / 2, -m_bounds.height() / 2, m_bounds.width(), m_bounds.height());
    Rect r = m_transform.isIdentity() ? local : m_transform.apply(local);
    return r.offsetBy(m_center.x, m_center.y);
}

void View::setFrame(const Rect& frame) {
    Size oldSize = m_bounds.size;
    Point newCenter = frame.center();
    if (newCenter == m_center && frame.size == oldSize)
        return;
    if (Animator::shared().currentBlock()) {
        Presentation shown = presentation();
        if (newCenter != m_center)
            Animator::shared().record(*this, AnimatableProperty::Position, shown.position);
        if (frame.size != oldSize)
            Animator::shared().record(*this, AnimatableProperty::Bounds, shown.bounds);
    }
    invalidateOnScreen();
    m_center = newCenter;
    m_bounds.size = frame.size;
    invalidateOnScreen();
    if (frame.size != oldSize)
        resizeSubviews(oldSize);
}

void View::setBounds(const Rect& bounds) {
    if (bounds == m_bounds)
        return;
    recordBefore(*this, AnimatableProperty::Bounds, [](const Presentation& p) { return p.bounds; });
    Size oldSize = m_bounds.size;
    invalidateOnScreen();
    m_bounds = bounds;
    invalidateOnScreen();
    if (bounds.size != oldSize)
        resizeSubviews(oldSize);
    else
        setNeedsLayout();
}

void View::setCenter(Point center) {
    if (center == m_center)
        return;
    recordBefore(*this, AnimatableProperty::Position, [](const Presentation& p) { return p.position; });
    invalidateOnScreen();
    m_center = center;
    invalidateOnScreen();
}

void View::setTransform(const AffineTransform& transform) {
    if (transform == m_transform)
        return;
    recordBefore(*this, AnimatableProperty::Transform, [](const Presentation& p) { return p.transform; });
    invalidateOnScreen();
    m_transform = transform;
    invalidateOnScreen();
}

void View::setAlpha(double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_alpha)
        return;
    recordBefore(*this, AnimatableProperty::Opacity, [](const Presentation& p) { return p.opacity; });
    m_alpha = alpha;
    invalidateOnScreen();
}

void View::setHidden(bool hidden) {
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    invalidateOnScreen();
}

void View::setBackgroundColor(std::optional<Color> color) {
    if (color == m_backgroundColor)
        return;
    if (Animator::shared().currentBlock() && color && m_backgroundColor)
        Animator::shared().record(*this, AnimatableProperty::BackgroundColor,
                                  presentation().backgroundColor.value_or(Color::clear()));
    m_backgroundColor = color;
    invalidateOnScreen();
}

void View::setClipsToBounds(bool clips) {
    m_clipsToBounds = clips;
    invalidateOnScreen();
}

void View::setContentMode(ContentMode mode) {
    m_contentMode = mode;
    setNeedsDisplay();
}

Color View::tintColor() const {
    for (const View* v = this; v; v = v->m_superviewRaw)
        if (v->m_tintColor)
            return *v->m_tintColor;
    return Color::rgb(0, 122 / 255.0, 1);
}

void View::setTintColor(std::optional<Color> color) {
    m_tintColor = color;
    setNeedsDisplay();
}

// --- Tree ---

Window* View::window() const {
    return m_window;
}

void View::setSuperview(View* superview) {
    m_superviewRaw = superview;
    if (superview)
        m_superview = superview->weak_from_this();
    else
        m_superview.reset();
}

void View::propagateWindow(Window* window) {
    if (window == m_window)
        return;
    willMoveToWindow(window);
    m_window = window;
    std::vector<ViewPtr> subviews = m_subviews;
    for (const ViewPtr& sub : subviews)
        sub->propagateWindow(window);
    didMoveToWindow();
    if (window) {
        m_content->dirty = true;
        m_needsLayout = true;
    }
}

void View::addSubview(const ViewPtr& view) {
    insertSubview(view, m_subviews.size());
}

void View::insertSubview(const ViewPtr& view, std::size_t index) {
    if (!view || view.get() == this || isDescendantOf(view.get()))
        return;
    ViewPtr keep = view;
    if (view->m_superviewRaw == this) {
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        std::size_t from = std::size_t(it - m_subviews.begin());
        m_subviews.erase(it);
        if (index > from)
            --index;
        m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(std::min(index, m_subviews.size())), view);
        view->invalidateOnScreen();
        return;
    }
    view->willMoveToSuperview(this);
    if (view->m_superviewRaw)
        view->removeFromSuperview();
    m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(std::min(index, m_subviews.size())), view);
    view->setSuperview(this);
    view->propagateWindow(m_window);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    view->setNeedsLayout();
    setNeedsLayout();
    view->invalidateOnScreen();
}

void View::insertSubviewAbove(const ViewPtr& view, const View* sibling) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(),
                           [&](const ViewPtr& v) { return v.get() == sibling; });
    insertSubview(view,
                  it == m_subviews.end() ? m_subviews.size() : std::size_t(it - m_subviews.begin()) + 1);
}

void View::insertSubviewBelow(const ViewPtr& view, const View* sibling) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(),
                           [&](const ViewPtr& v) { return v.get() == sibling; });
    insertSubview(view, it == m_subviews.end() ? 0 : std::size_t(it - m_subviews.begin()));
}

void View::bringSubviewToFront(const View* view) {
    auto it =
        std::find_if(m_subviews.begin(), m_subviews.end(), [&](const ViewPtr& v) { return v.get() == view; });
    if (it == m_subviews.end())
        return;
    ViewPtr v = *it;
    m_subviews.erase(it);
    m_subviews.push_back(v);
    v->invalidateOnScreen();
}

void View::sendSubviewToBack(const View* view) {
    auto it =
        std::find_if(m_subviews.begin(), m_subviews.end(), [&](const ViewPtr& v) { return v.get() == view; });
    if (it == m_subviews.end())
        return;
    ViewPtr v = *it;
    m_subviews.erase(it);
    m_subviews.insert(m_subviews.begin(), v);
    v->invalidateOnScreen();
}

void View::exchangeSubviews(std::size_t a, std::size_t b) {
    if (a >= m_subviews.size() || b >= m_subviews.size())
        return;
    std::swap(m_subviews[a], m_subviews[b]);
    m_subviews[a]->invalidateOnScreen();
    m_subviews[b]->invalidateOnScreen();
}

void View::removeFromSuperview() {
    View* parent = m_superviewRaw;
    if (!parent)
        return;
    ViewPtr keep = shared_from_this();
    parent->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    invalidateOnScreen();
    auto& siblings = parent->m_subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    setSuperview(nullptr);
    propagateWindow(nullptr);
    didMoveToSuperview();
    parent->setNeedsLayout();
}

bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->m_superviewRaw)
        if (v == view)
            return true;
    return false;
}

ViewPtr View::viewWithTag(long tag) {
    if (m_tag == tag)
        return shared_from_this();
    for (const ViewPtr& sub : m_subviews)
        if (ViewPtr found = sub->viewWithTag(tag))
            return found;
    return nullptr;
}

Responder* View::nextResponder() const {
    if (m_nextResponder)
        return m_nextResponder;
    return m_superviewRaw;
}

// --- Layout ---

void View::resizeSubviews(Size oldSize) {
    setNeedsLayout();
    m_content->dirty = true;
    if (!m_autoresizesSubviews)
        return;
    Size newSize = m_bounds.size;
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
        double total = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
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
    for (const ViewPtr& sub : std::vector<ViewPtr>(m_subviews)) {
        unsigned mask = sub->m_autoresizingMask;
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
    m_needsLayout = true;
}

void View::layoutIfNeeded() {
    if (m_needsLayout) {
        m_needsLayout = false;
        layoutSubviews();
    }
    for (const ViewPtr& sub : std::vector<ViewPtr>(m_subviews))
        sub->layoutIfNeeded();
}

void View::sizeToFit() {
    Size fit = sizeThatFits(m_bounds.size);
    Rect f = frame();
    setFrame({f.origin, fit});
}

// --- Display ---

void View::setNeedsDisplay() {
    m_content->dirty = true;
    invalidateOnScreen();
}

void View::setNeedsDisplayInRect(const Rect& rect) {
    (void)rect; // the cached drawing is made whole
    setNeedsDisplay();
}

void View::drawRect(gfx::Context& context, const Rect& rect) {
    (void)context;
    (void)rect;
    m_drawRectCalledBase = true;
}

void View::invalidateOnScreen() {
    if (!m_window)
        return;
    Presentation p = presentation();
    Rect local = Renderer::visualRect(*this, p);
    // visualRect is in the superview's coordinates; a root view is its own window.
    Rect inWindow = m_superviewRaw ? m_superviewRaw->convertRectTo(local, nullptr) : local;
    m_window->invalidateRect(inWindow);
}

// --- Hit testing and conversions ---

ViewPtr View::hitTest(Point point, const Event* event) {
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01)
        return nullptr;
    if (!pointInside(point, event))
        return nullptr;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        View& sub = **it;
        Point inSub = sub.transformToSuperview().inverted().apply(point);
        if (ViewPtr hit = sub.hitTest(inSub, event))
            return hit;
    }
    return shared_from_this();
}

bool View::pointInside(Point point, const Event*) const {
    return m_bounds.contains(point);
}

AffineTransform View::transformToSuperview() const {
    return AffineTransform::translation(-m_bounds.midX(), -m_bounds.midY())
        .concat(m_transform)
        .concat(AffineTransform::translation(m_center.x, m_center.y));
}

const View* View::root() const {
    const View* v = this;
    while (v->m_superviewRaw)
        v = v->m_superviewRaw;
    return v;
}

AffineTransform View::transformToRoot() const {
    AffineTransform t;
    for (const View* v = this; v->m_superviewRaw; v = v->m_superviewRaw)
        t = t.concat(v->transformToSuperview());
    return t;
}

namespace {
// Points of different trees meet in screen coordinates, through the roots' own geometry.
AffineTransform toCommon(const View& v, const View* other, const View* root, const View* otherRoot,
                         AffineTransform toRoot) {
    (void)v;
    (void)other;
    if (otherRoot && otherRoot != root)
        return toRoot.concat(AffineTransform::translation(-root->bounds().midX(), -root->bounds().midY())
                                 .concat(root->transform())
                                 .concat(AffineTransform::translation(root->center().x, root->center().y)));
    return toRoot;
}
} // namespace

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
    p.position = m_center;
    p.bounds = m_bounds;
    p.transform = m_transform;
    p.opacity = m_alpha;
    p.backgroundColor = m_backgroundColor;
    p.cornerRadius = m_layer.m_cornerRadius;
    p.borderWidth = m_layer.m_borderWidth;
    p.borderColor = m_layer.m_borderColor;
    p.shadowOpacity = m_layer.m_shadowOpacity;
    p.contentsRect = m_layer.m_contentsRect;
    if (m_layer.m_animations.empty())
        return p;
    double now = Animator::shared().now();
    for (const Layer::Entry& entry : m_layer.m_animations)
        if (std::optional<double> progress = entry.animation->progressAt(now))
            entry.animation->apply(p, *progress, *this);
    return p;
}

Rect View::presentationFrame() const {
    Presentation p = presentation();
    Rect local(-p.bounds.width() / 2, -p.bounds.height() / 2, p.bounds.width(), p.bounds.height());
    return p.transform.apply(local).offsetBy(p.position.x, p.position.y);
}

} // namespace ui
