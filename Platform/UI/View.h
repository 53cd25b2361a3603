// A view of the retained tree: geometry, appearance, layer properties, layout, display, hit testing, touches.
#pragma once

#include "Platform/Graphics/Affine.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/Path.h"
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
};

// The compositing properties of a view (corner radius, border, shadow, mask, contents) and its animations.
class Layer {
public:
    explicit Layer(View& view) : m_view(view) {}

    View& view() const { return m_view; }

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    Color borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& color);

    Color shadowColor() const { return m_shadowColor; }
    void setShadowColor(const Color& color);
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset);
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double opacity);
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius);
    const std::optional<gfx::Path>& shadowPath() const { return m_shadowPath; }
    void setShadowPath(std::optional<gfx::Path> path);

    // A shape mask in the view's bounds coordinates (a shape layer as mask) ...
    const std::optional<gfx::Path>& maskPath() const { return m_maskPath; }
    void setMaskPath(std::optional<gfx::Path> path);
    // ... or an image mask over a frame in bounds coordinates (a layer with contents as mask).
    gfx::ImagePtr maskImage() const { return m_maskImage; }
    Rect maskFrame() const { return m_maskFrame; }
    void setMask(gfx::ImagePtr image, const Rect& frame);

    // An image shown over the bounds by the gravity, only the unit rectangle contentsRect of it.
    gfx::ImagePtr contents() const { return m_contents; }
    void setContents(gfx::ImagePtr image);
    ContentMode contentsGravity() const { return m_contentsGravity; }
    void setContentsGravity(ContentMode mode);
    Rect contentsRect() const { return m_contentsRect; }
    void setContentsRect(const Rect& rect);

    double opacity() const;
    void setOpacity(double opacity);

    // Explicit animations; adding under a key that is in use replaces (and stops) the one there.
    void addAnimation(std::shared_ptr<Animation> animation, const std::string& key = {});
    std::shared_ptr<Animation> animationForKey(const std::string& key) const;
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !m_animations.empty(); }

    // Renders the view and its subviews (as currently shown) into the context, in the view's bounds
    // coordinates: screenshots and the magnifier.
    void renderInContext(gfx::Context& context) const;

private:
    friend class View;
    friend class Animator;
    friend class Renderer;
    void changed();

    View& m_view;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    Color m_borderColor = Color::black();
    Color m_shadowColor = Color::black();
    Size m_shadowOffset{0, -3};
    double m_shadowOpacity = 0;
    double m_shadowRadius = 3;
    std::optional<gfx::Path> m_shadowPath;
    // The shadow path's blurred mask, made once and reused while the path, radius and scale stay the same:
    // a view that slides with its shadow, again and again, is blurred once, not once a frame.
    struct ShadowMask;
    mutable std::shared_ptr<ShadowMask> m_shadowMask;
    std::optional<gfx::Path> m_maskPath;
    gfx::ImagePtr m_maskImage;
    Rect m_maskFrame;
    gfx::ImagePtr m_contents;
    ContentMode m_contentsGravity = ContentMode::ScaleToFill;
    Rect m_contentsRect{0, 0, 1, 1};
    struct Entry {
        std::string key;
        std::shared_ptr<Animation> animation;
    };
    std::vector<Entry> m_animations;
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
    Rect bounds() const { return m_bounds; }
    void setBounds(const Rect& bounds);
    Point center() const { return m_center; }
    void setCenter(Point center);
    AffineTransform transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform);

    // Appearance.
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    std::optional<Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<Color> color);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips);
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    Color tintColor() const;
    void setTintColor(std::optional<Color> color);

    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
    long tag() const { return m_tag; }
    void setTag(long tag) { m_tag = tag; }
    const std::string& accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(std::string label) { m_accessibilityLabel = std::move(label); }
    const std::string& accessibilityIdentifier() const { return m_accessibilityIdentifier; }
    void setAccessibilityIdentifier(std::string id) { m_accessibilityIdentifier = std::move(id); }
    // The text the view shows (labels, buttons, fields override it); the driver finds views by it.
    virtual std::string text() const { return {}; }
    // The class name shown in tree dumps.
    virtual std::string className() const;

    Layer& layer() { return m_layer; }
    const Layer& layer() const { return m_layer; }

    // Autoresizing: applied to the subviews when this view's bounds size changes.
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool value) { m_autoresizesSubviews = value; }

    // The tree.
    ViewPtr superview() const { return m_superview.lock(); }
    View* superviewPointer() const { return m_superviewRaw; }
    const std::vector<ViewPtr>& subviews() const { return m_subviews; }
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
    bool needsLayout() const { return m_needsLayout; }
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
    void setNextResponder(Responder* responder) { m_nextResponder = responder; }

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
        // A transition running on the view: the old look and how far it has gone.
        gfx::ImagePtr transitionSnapshot;
        double transitionProgress = 1;
        unsigned transitionKind = 0;
    };
    Presentation presentation() const;
    // The frame as shown now.
    Rect presentationFrame() const;

protected:
    // The rectangle of the view in its window's coordinates, with room for its border and shadow.
    void invalidateOnScreen();

private:
    friend class Layer;
    friend class Renderer;
    friend class Window;
    friend class Animator;

    void setSuperview(View* superview);
    void propagateWindow(Window* window);
    void resizeSubviews(Size oldSize);
    AffineTransform transformToSuperview() const;
    AffineTransform transformToRoot() const;
    const View* root() const;

    Point m_center;
    Rect m_bounds;
    AffineTransform m_transform;
    double m_alpha = 1;
    bool m_hidden = false;
    std::optional<Color> m_backgroundColor;
    std::optional<Color> m_tintColor;
    bool m_opaque = true;
    bool m_clipsToBounds = false;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    bool m_userInteractionEnabled = true;
    bool m_multipleTouchEnabled = false;
    long m_tag = 0;
    std::string m_accessibilityLabel;
    std::string m_accessibilityIdentifier;
    unsigned m_autoresizingMask = Autoresizing::None;
    bool m_autoresizesSubviews = true;
    bool m_needsLayout = true;

    std::weak_ptr<View> m_superview;
    View* m_superviewRaw = nullptr;
    std::vector<ViewPtr> m_subviews;
    Window* m_window = nullptr;
    Responder* m_nextResponder = nullptr;
    Layer m_layer{*this};

    // The cached result of drawRect (a Cairo image surface), redrawn when marked.
    struct ContentCache;
    std::unique_ptr<ContentCache> m_content;
    bool m_drawsContent = true;
    bool m_drawRectCalledBase = false;
};

} // namespace ui
