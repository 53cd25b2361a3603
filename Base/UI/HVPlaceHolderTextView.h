// A multi-line text view that shows a grey placeholder text while it is empty (form cells, the note editor).
#pragma once

#include "Platform/UI/TextView.h"

#include <memory>
#include <string>

namespace ui {
class DrawingView;
}

class HVPlaceHolderTextView : public ui::TextView {
public:
    explicit HVPlaceHolderTextView(const gfx::Rect& frame = {});

    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(const std::string& placeholder);
    bool shouldDrawPlaceholder() const { return m_shouldDrawPlaceholder; }
    // How many times the placeholder was drawn: it is drawn again only when it appears or disappears.
    std::size_t placeholderDrawCount() const { return m_drawCount; }

    void layoutSubviews() override;
    std::string className() const override { return "HVPlaceHolderTextView"; }

protected:
    void textChanged() override;

private:
    void updateShouldDrawPlaceholder();
    void drawPlaceholder(gfx::Context& context);

    std::string m_placeholder;
    bool m_shouldDrawPlaceholder = false;
    std::shared_ptr<ui::DrawingView> m_placeholderView;
    std::size_t m_drawCount = 0;
};
