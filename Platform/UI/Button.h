// A button: title, title colour, image and background image per control state, a title label that can
// shrink to fit, and content, title and image insets.
#pragma once

#include "Platform/UI/Control.h"
#include "Platform/UI/EdgeInsets.h"
#include "Platform/UI/Forward.h"
#include "Platform/UI/Label.h"

#include <map>

namespace ui {

enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd, RoundedRect };

// Must be owned by a shared_ptr, because Control::sendActionsForControlEvents calls
// shared_from_this before it runs any action.
class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    static std::shared_ptr<Button> make(ButtonType type = ButtonType::Custom) {
        return std::make_shared<Button>(type);
    }

    ButtonType buttonType() const { return type_; }

    // Per state; a state without its own value shows the normal state's.
    void setTitle(std::string title, ControlStates state = ControlStateNormal);
    // The key is a whole ControlStates mask, not a single flag: highlighted (1) together with
    // selected (4) asks for state 5.
    std::string titleForState(ControlStates state) const;
    void setTitleColor(std::optional<Color> color, ControlStates state = ControlStateNormal);
    // Returns a plain Color although setTitleColor takes an optional one, so callers need no check
    // for a missing colour.
    Color titleColorForState(ControlStates state) const;
    void setImage(gfx::ImagePtr image, ControlStates state = ControlStateNormal);
    gfx::ImagePtr imageForState(ControlStates state) const;
    void setBackgroundImage(gfx::ImagePtr image, ControlStates state = ControlStateNormal);
    gfx::ImagePtr backgroundImageForState(ControlStates state) const;

    // Follows the live state: state() is recomputed from the control's flags on each call, so the
    // result may differ after a touch or setEnabled.
    std::string currentTitle() const { return titleForState(state()); }
    gfx::ImagePtr currentImage() const { return imageForState(state()); }
    std::string text() const override { return currentTitle(); }

    // Dereferenced without a check, so titleLabel_ must be set before this is called; the
    // reference is good only as long as the button keeps the label.
    Label& titleLabel() { return *titleLabel_; }
    ImageView& imageView() { return *imageView_; }

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets insets);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets insets);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets insets);
    // Plain fields: writing either one asks for no redraw by itself.
    bool adjustsImageWhenHighlighted = true;
    bool showsTouchWhenHighlighted = false;

    // Where the title and the image go in the bounds.
    Rect titleRectForContentRect(const Rect& content) const;
    Rect imageRectForContentRect(const Rect& content) const;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(gfx::Context& context, const Rect& rect) override;
    std::string className() const override { return "Button"; }

protected:
    // Takes the place of Control's version, which only asks for a redraw; Control calls it after
    // its enabled, selected or highlighted flag has changed.
    void stateChanged() override;

private:
    void refresh();
    Size titleSize() const;
    Size imageSize() const;
    Size shownImageSize(const Rect& content) const;
    double shownTitleWidth(const Rect& content, Size image) const;
    Point alignedOrigin(Size size, const Rect& in) const;

    ButtonType type_;
    // Keyed by the full state mask, with ControlStateNormal (0) as the entry other states fall
    // back to.
    std::map<ControlStates, std::string> titles_;
    std::map<ControlStates, Color> titleColors_;
    std::map<ControlStates, gfx::ImagePtr> images_, backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_, titleInsets_, imageInsets_;
};

} // namespace ui
