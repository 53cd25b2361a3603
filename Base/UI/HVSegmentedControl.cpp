#include "Base/UI/HVSegmentedControl.h"

#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Label.h"

#include <cmath>

namespace {
const gfx::Color lightGrey = gfx::Color::grey(2.0 / 3.0);
const gfx::Color darkGrey = gfx::Color::grey(1.0 / 3.0);
} // namespace

HVSegmentedControl::HVSegmentedControl(const gfx::Rect& frame) : ui::Control(frame) {
    commonInit();
}

HVSegmentedControl::HVSegmentedControl(const std::vector<std::string>& items) : ui::Control(gfx::Rect{}) {
    commonInit();
    setItems(items);
}

void HVSegmentedControl::commonInit() {
    m_initialising = true;
    m_indicator = std::make_shared<ui::View>();
    addSubview(m_indicator);
    m_hairline = std::make_shared<ui::View>();
    m_hairline->setBackgroundColor(lightGrey);
    addSubview(m_hairline);
    m_initialising = false;
}

void HVSegmentedControl::setItems(const std::optional<std::vector<std::string>>& items) {
    if (!m_items.empty())
        removeAllSegments();
    if (!items)
        return;
    m_items = *items;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        addButtonForSegment(i);
}

std::vector<std::shared_ptr<ui::Button>> HVSegmentedControl::buttons() const {
    std::vector<std::shared_ptr<ui::Button>> result;
    for (const auto& view : subviews())
        if (auto button = std::dynamic_pointer_cast<ui::Button>(view))
            result.push_back(button);
    return result;
}

void HVSegmentedControl::addButtonForSegment(std::size_t index) {
    auto button = ui::Button::make();
    const void* tag = this;
    auto willSelect = [this](ui::Control& sender) {
        if (!m_transitioning)
            setSelectedSegmentIndex(sender.tag());
    };
    auto didSelect = [](ui::Control& sender) {
        sender.setHighlighted(false);
        sender.setSelected(true);
    };
    button->addTarget(tag, willSelect, ui::ControlEventTouchDown);
    button->addTarget(tag, didSelect,
                      ui::ControlEventTouchDragInside | ui::ControlEventTouchDragOutside |
                          ui::ControlEventTouchDragEnter | ui::ControlEventTouchDragExit |
                          ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside |
                          ui::ControlEventTouchCancel);
    auto& label = button->titleLabel();
    label.setTextAlignment(gfx::TextAlignment::Center);
    label.setNumberOfLines(1);
    label.setFont(m_font.withSize(FontSize));
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumScaleFactor(0.6);
    button->setOpaque(true);
    button->setClipsToBounds(true);
    button->setTag(static_cast<long>(index));
    button->setContentEdgeInsets({m_position == 0 ? 2.0 : -2.0, 0, 0, 0});
    addSubview(button);
    button->setTitleColor(darkGrey.withAlpha(0.5), ui::ControlStateNormal);
    button->setTitleColor(m_color, ui::ControlStateHighlighted);
    button->setTitleColor(m_color, ui::ControlStateSelected);
    button->setTitleColor(lightGrey, ui::ControlStateDisabled);
    setTitle(m_items[index], index);
    setNeedsLayout();
}

void HVSegmentedControl::setTitle(const std::string& title, std::size_t segment) {
    if (segment < m_items.size()) {
        m_items[segment] = title;
    } else {
        m_items.push_back(title);
        segment = m_items.size() - 1;
        addButtonForSegment(segment);
        return;
    }
    if (auto button = buttonAtIndex(segment))
        for (ui::ControlStates state : {ui::ControlStateNormal, ui::ControlStateHighlighted,
                                        ui::ControlStateSelected, ui::ControlStateDisabled})
            button->setTitle(title, state);
}

void HVSegmentedControl::removeAllSegments() {
    if (m_transitioning)
        return;
    for (const auto& button : buttons())
        button->removeFromSuperview();
    m_items.clear();
}

std::optional<std::string> HVSegmentedControl::titleForSegmentAtIndex(std::size_t segment) const {
    auto button = buttonAtIndex(segment);
    if (!button)
        return std::nullopt;
    return button->titleForState(ui::ControlStateNormal);
}

std::shared_ptr<ui::Button> HVSegmentedControl::buttonAtIndex(std::size_t index) const {
    auto all = buttons();
    if (m_items.empty() || index >= all.size())
        return nullptr;
    return all[index];
}

std::shared_ptr<ui::Button> HVSegmentedControl::selectedButton() const {
    return m_selected < 0 ? nullptr : buttonAtIndex(static_cast<std::size_t>(m_selected));
}

void HVSegmentedControl::setSelectedSegmentIndex(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(numberOfSegments()))
        index = 0;
    setSelected(true, index);
}

void HVSegmentedControl::setSelected(bool, std::int64_t index) {
    if (index == m_selected || m_transitioning)
        return;
    double duration = m_selected < 0 ? 0 : m_animationDuration;
    auto all = buttons();
    auto self = std::static_pointer_cast<HVSegmentedControl>(shared_from_this());
    ui::View::transition(self, duration, ui::View::AnimationOptions::TransitionCrossDissolve, [all] {
        for (const auto& button : all) {
            button->setHighlighted(false);
            button->setSelected(false);
            button->setUserInteractionEnabled(true);
        }
    });
    m_selected = index;
    m_transitioning = true;
    std::weak_ptr<HVSegmentedControl> weak = self;
    auto finish = [weak](bool) {
        auto control = weak.lock();
        if (!control)
            return;
        if (auto button = control->selectedButton()) {
            button->setSelected(true);
            button->setUserInteractionEnabled(false);
        }
        control->m_transitioning = false;
    };
    if (duration == 0) {
        m_indicator->setFrame(selectionIndicatorRect());
        finish(true);
    } else {
        ui::View::animate(
            duration, 0, ui::View::AnimationOptions::BeginFromCurrentState,
            [weak] {
                if (auto control = weak.lock())
                    control->m_indicator->setFrame(control->selectionIndicatorRect());
            },
            finish);
    }
    sendActionsForControlEvents(ui::ControlEventValueChanged);
}

void HVSegmentedControl::setEnabled(bool enabled, std::size_t segment) {
    if (auto button = buttonAtIndex(segment))
        button->setEnabled(enabled);
}

void HVSegmentedControl::setColor(const std::optional<gfx::Color>& color) {
    if (!color)
        return;
    m_color = color;
    if (!m_items.empty() && !m_initialising) {
        setTitleColor(*color, ui::ControlStateHighlighted);
        setTitleColor(*color, ui::ControlStateSelected);
    }
}

void HVSegmentedControl::setTitleColor(const gfx::Color& color, ui::ControlStates state) {
    for (const auto& button : buttons()) {
        if (state == ui::ControlStateNormal) {
            button->setTitleColor(color.withAlpha(color.alpha() * 0.5), state);
        } else {
            button->setTitleColor(color, state);
        }
    }
    if (state == ui::ControlStateSelected)
        m_indicator->setBackgroundColor(color);
}

void HVSegmentedControl::setHairlineColor(const gfx::Color& color) {
    if (!m_initialising)
        m_hairline->setBackgroundColor(color);
}

gfx::Rect HVSegmentedControl::selectionIndicatorRect() const {
    auto button = selectedButton();
    if (!button)
        return {};
    std::string title = button->titleForState(ui::ControlStateNormal);
    gfx::TextLayout layout(gfx::AttributedString(title, {{gfx::attr::Font, m_font.withSize(FontSize)}}));
    double titleWidth = layout.size().width;
    double w = button->bounds().width(), h = button->bounds().height();
    double x = w * static_cast<double>(m_selected) + (w - titleWidth) / 2;
    double y = m_position == 0 ? h - m_indicatorHeight : 0;
    return {x, y, titleWidth, m_indicatorHeight};
}

gfx::Rect HVSegmentedControl::hairlineRect() const {
    return {0, m_position == 0 ? bounds().height() : 0, bounds().width(), 0.5};
}

gfx::Size HVSegmentedControl::sizeThatFits(gfx::Size size) const {
    if (auto parent = superview())
        return {parent->frame().width(), Height};
    return {size.width, Height};
}

void HVSegmentedControl::layoutSubviews() {
    gfx::Size size = sizeThatFits(bounds().size);
    setFrame({frame().x(), frame().y(), size.width, size.height});
    auto all = buttons();
    if (all.empty())
        m_selected = -1;
    else if (m_selected < 0)
        m_selected = 0;
    if (!all.empty()) {
        float exact = static_cast<float>(bounds().width()) / static_cast<float>(all.size());
        double w = std::round(exact);
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i]->setFrame({static_cast<double>(i) * w, 0, w, bounds().height()});
            all[i]->setTitleEdgeInsets({0, 0, m_position == 0 ? 4.0 : -4.0, 0});
            all[i]->setSelected(static_cast<std::int64_t>(i) == m_selected);
        }
    }
    m_indicator->setFrame(selectionIndicatorRect());
    m_hairline->setFrame(hairlineRect());
    bringSubviewToFront(m_indicator.get());
}

void HVSegmentedControl::willMoveToSuperview(ui::View* superview) {
    ui::Control::willMoveToSuperview(superview);
    setNeedsLayout();
}

void HVSegmentedControl::didMoveToWindow() {
    ui::Control::didMoveToWindow();
    if (!backgroundColor())
        setBackgroundColor(gfx::Color::white());
}
