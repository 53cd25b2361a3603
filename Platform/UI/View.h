// A view of the retained tree: geometry, appearance, layer properties, layout, display, hit testing, touches.
#pragma once

#include "Platform/Foundation/ThreadChecker.h"
#include "Platform/Graphics/Affine.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Forward.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/Path.h"
#include "Platform/Graphics/Transform3D.h"
#include "Platform/UI/Responder.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

using gfx::AffineTransform;
using gfx::Color;
using gfx::Point;
using gfx::Rect;
using gfx::Size;

class Animation;
class TransitionLook;
class View;
class Window;
using ViewPtr = std::shared_ptr<View>;

namespace Autoresizing {
enum : unsigned {
    None = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};
}

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Where content of the size goes in the rectangle by the mode.
Rect contentRect(ContentMode mode, Size content, const Rect& in);

// The properties that animations can change, by the key paths the application names them with.
enum class AnimatableProperty {
    Position,
    Bounds,
    Transform,
    Opacity,
    BackgroundColor,
    CornerRadius,
    BorderWidth,
    BorderColor,
    ShadowOpacity,
    ContentsRect,
    TransformScale,
    TransformRotation,
    // The layer's 4x4 transform and its depth among its siblings.
    Transform3D,
    ZPosition,
    // The rotation about the x axis of the sublayer transform, its perspective kept.
    SublayerTransformRotationX,
};

// The compositing properties of a view (corner radius, border, shadow, mask, contents) and its animations.
class Layer {
public:
    explicit Layer(View& view) : view_(view) {}

    View& view() const { return view_; }

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    Color borderColor() const { return borderColor_; }
    void setBorderColor(const Color& color);

    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& color);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset);
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity);
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius);
    const std::optional<gfx::Path>& shadowPath() const { return shadowPath_; }
    void setShadowPath(std::optional<gfx::Path> path);

    // A shape mask in the view's bounds coordinates (a shape layer as mask) ...
    const std::optional<gfx::Path>& maskPath() const { return maskPath_; }
    void setMaskPath(std::optional<gfx::Path> path);
    // ... or an image mask over a frame in bounds coordinates (a layer with contents as mask).
    gfx::ImagePtr maskImage() const { return maskImage_; }
    Rect maskFrame() const { return maskFrame_; }
    void setMask(gfx::ImagePtr image, const Rect& frame);

    // An image shown over the bounds by the gravity, only the unit rectangle contentsRect of it.
    gfx::ImagePtr contents() const { return contents_; }
    void setContents(gfx::ImagePtr image);
    ContentMode contentsGravity() const { return contentsGravity_; }
    void setContentsGravity(ContentMode mode);
    Rect contentsRect() const { return contentsRect_; }
    void setContentsRect(const Rect& rect);

    double opacity() const;
    void setOpacity(double opacity);

    // Space: a 4x4 transform about the centre, after the view's affine transform; a transform applied to
    // every sublayer about this layer's centre (perspective through m34); and the drawing order among
    // siblings, lower first (equal depths keep the subviews' order). Drawing and hit testing follow them.
    const gfx::Transform3D& transform3D() const { return transform3D_; }
    void setTransform3D(const gfx::Transform3D& transform);
    const gfx::Transform3D& sublayerTransform() const { return sublayerTransform_; }
    void setSublayerTransform(const gfx::Transform3D& transform);
    // The point of the bounds, in unit coordinates, about which the sublayer transform turns (the centre by
    // default); the layer's own place does not move with it.
    Point sublayerTransformAnchor() const { return sublayerAnchor_; }
    void setSublayerTransformAnchor(Point unitPoint);
    double zPosition() const { return zPosition_; }
    void setZPosition(double z);
    // Whether the layer shows through a transform that an affine one cannot say: its own 3-D transform or
    // its superlayer's sublayer transform.
    bool isProjected() const;
    // The map from the view's bounds coordinates to its superview's, through both transforms (model values).
    gfx::Homography homographyToSuperlayer() const;
    // The deepest layer under the point (superlayer coordinates), whatever the views' interaction: hidden
    // layers and those behind the eye excepted.
    View* hitTest(Point pointInSuperlayer);

    // Explicit animations; adding under a key that is in use replaces (and stops) the one there.
    void addAnimation(std::shared_ptr<Animation> animation, const std::string& key = {});
    std::shared_ptr<Animation> animationForKey(const std::string& key) const;
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !animations_.empty(); }

    // Renders the view and its subviews (as currently shown) into the context, in the view's bounds
    // coordinates: screenshots and the magnifier.
    void renderInContext(gfx::Context& context) const;

private:
    friend class View;
    friend class Animator;
    friend class Renderer;
    void changed();

    View& view_;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    Color shadowColor_ = Color::black();
    Size shadowOffset_{0, -3};
    double shadowOpacity_ = 0;
    double shadowRadius_ = 3;
    std::optional<gfx::Path> shadowPath_;
    // The shadow path's blurred mask, made once and reused while the path, radius and scale stay the same:
    // a view that slides with its shadow, again and again, is blurred once, not once a frame.
    struct ShadowMask;
    mutable std::shared_ptr<ShadowMask> shadowMask_;
    std::optional<gfx::Path> maskPath_;
    gfx::ImagePtr maskImage_;
    Rect maskFrame_;
    gfx::ImagePtr contents_;
    gfx::Transform3D transform3D_, sublayerTransform_;
    Point sublayerAnchor_{0.5, 0.5};
    double zPosition_ = 0;
    ContentMode contentsGravity_ = ContentMode::ScaleToFill;
    Rect contentsRect_{0, 0, 1, 1};
    struct Entry {
        std::string key;
        std::shared_ptr<Animation> animation;
    };
    std::vector<Entry> animations_;
};

class View : public Responder, public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    template <typename T = View, typename... Args> static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // Geometry. The frame is derived from centre, bounds size and transform (about the centre).
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    AffineTransform transform() const { return transform_; }
    void setTransform(const AffineTransform& transform);

    // Appearance.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    Color tintColor() const;
    void setTintColor(std::optional<Color> color);

    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string id) { accessibilityIdentifier_ = std::move(id); }
    // The text the view shows (labels, buttons, fields override it); the driver finds views by it.
    virtual std::string text() const { return {}; }
    // The class name shown in tree dumps.
    virtual std::string className() const;

    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }

    // Autoresizing: applied to the subviews when this view's bounds size changes.
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool value) { autoresizesSubviews_ = value; }

    // The tree.
    ViewPtr superview() const { return superview_.lock(); }
    View* superviewPointer() const { return superviewRaw_; }
    const std::vector<ViewPtr>& subviews() const { return subviews_; }
    Window* window() const;
    void addSubview(const ViewPtr& view);
    void insertSubview(const ViewPtr& view, std::size_t index);
    void insertSubviewAbove(const ViewPtr& view, const View* sibling);
    void insertSubviewBelow(const ViewPtr& view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviews(std::size_t a, std::size_t b);
    void removeFromSuperview();
    bool isDescendantOf(const View* view) const;
    ViewPtr viewWithTag(long tag);

    // Hooks of the tree.
    virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) { (void)newWindow; }
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) { (void)subview; }
    virtual void willRemoveSubview(View* subview) { (void)subview; }

    // Layout.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view and its subtree now if it is marked.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const { return size.isEmpty() ? bounds().size : bounds().size; }
    void sizeToFit();

    // Display: drawRect fills the view's content, cached until setNeedsDisplay.
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const Rect& rect);
    virtual void drawRect(gfx::Context& context, const Rect& rect);

    // Hit testing in the view's bounds coordinates.
    virtual ViewPtr hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;

    // Conversions; a null view means the window (the root of the tree).
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(const Rect& rect, const View* view) const;
    Rect convertRectFrom(const Rect& rect, const View* view) const;

    Responder* nextResponder() const override;
    // Puts a responder (a view controller) between this view and its superview in the chain.
    void setNextResponder(Responder* responder) { nextResponder_ = responder; }

    // Block animations: property changes made in `animations` animate from what is shown to the new values.
    struct AnimationOptions {
        enum : unsigned {
            LayoutSubviews = 1 << 0,
            AllowUserInteraction = 1 << 1,
            BeginFromCurrentState = 1 << 2,
            Repeat = 1 << 3,
            Autoreverse = 1 << 4,
            CurveEaseInOut = 0 << 16,
            CurveEaseIn = 1 << 16,
            CurveEaseOut = 2 << 16,
            CurveLinear = 3 << 16,
            TransitionNone = 0 << 20,
            TransitionFlipFromLeft = 1 << 20,
            TransitionFlipFromRight = 2 << 20,
            TransitionCurlUp = 3 << 20,
            TransitionCurlDown = 4 << 20,
            TransitionCrossDissolve = 5 << 20,
            TransitionFlipFromTop = 6 << 20,
            TransitionFlipFromBottom = 7 << 20,
        };
    };
    static void animate(double duration, double delay, unsigned options,
                        const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    // The view's content changes in `animations` and is shown with a transition (cross-dissolve, flips).
    static void transition(const ViewPtr& view, double duration, unsigned options,
                           const std::function<void()>& animations,
                           std::function<void(bool finished)> completion = {});
    // `to` takes `from`'s place among its superview's subviews, and the superview shows it with a transition.
    // The frames look as the block form's that swaps the two, but the old look is only drawn once a frame
    // shows it (then kept): `from` is held, unchanged, until then.
    static void transition(const ViewPtr& from, const ViewPtr& to, double duration, unsigned options,
                           std::function<void(bool finished)> completion = {});
    // Runs the changes without animating, even inside an animation block.
    static void performWithoutAnimation(const std::function<void()>& changes);
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);

    // What is on screen now: the model values with running animations applied.
    struct Presentation {
        Point position;
        Rect bounds;
        AffineTransform transform;
        double opacity = 1;
        std::optional<Color> backgroundColor;
        double cornerRadius = 0;
        double borderWidth = 0;
        Color borderColor;
        double shadowOpacity = 0;
        Rect contentsRect;
        gfx::Transform3D transform3D;
        gfx::Transform3D sublayerTransform;
        double zPosition = 0;
        // A transition running on the view: the old look and how far it has gone.
        std::shared_ptr<TransitionLook> transitionLook;
        double transitionProgress = 1;
        unsigned transitionKind = 0;
    };
    Presentation presentation() const;
    // The frame as shown now.
    Rect presentationFrame() const;
    // The subviews in drawing order: by depth, then in order; hit testing goes through them backwards.
    std::vector<ViewPtr> subviewsInDrawingOrder() const;

protected:
    // The rectangle of the view in its window's coordinates, with room for its border and shadow.
    void invalidateOnScreen();
    // Invalidates where the subviews that reach past the view's edges paint, outside of the given area.
    void invalidateOverhangs(const Rect& inWindow);
    // The part of the bounds that drawRect paints, asked at each frame: the cached drawing holds only that
    // part (drawRect is given it as its rectangle), and is made again when it moves. A view far larger than
    // what is seen of it so draws what is seen.
    void setDrawingExtent(std::function<Rect(const Rect& bounds)> extent);

private:
    friend class Layer;
    friend class Renderer;
    friend class Window;
    friend class Animator;

    void checkThread() const { thread_.check("A view"); }
    void setSuperview(View* superview);
    void propagateWindow(Window* window);
    void resizeSubviews(Size oldSize);
    AffineTransform transformToSuperview() const;
    AffineTransform transformToRoot() const;
    const View* root() const;

    Point center_;
    Rect bounds_;
    AffineTransform transform_;
    double alpha_ = 1;
    bool hidden_ = false;
    std::optional<Color> backgroundColor_;
    std::optional<Color> tintColor_;
    bool opaque_ = true;
    bool clipsToBounds_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    long tag_ = 0;
    std::string accessibilityLabel_;
    std::string accessibilityIdentifier_;
    unsigned autoresizingMask_ = Autoresizing::None;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;

    std::weak_ptr<View> superview_;
    View* superviewRaw_ = nullptr;
    std::vector<ViewPtr> subviews_;
    Window* window_ = nullptr;
    Responder* nextResponder_ = nullptr;
    Layer layer_{*this};

    // The cached result of drawRect (a Cairo image surface), redrawn when marked.
    struct ContentCache;
    std::unique_ptr<ContentCache> content_;
    bool drawsContent_ = true;
    bool drawRectCalledBase_ = false;
    fnd::ThreadChecker thread_;
};

} // namespace ui
