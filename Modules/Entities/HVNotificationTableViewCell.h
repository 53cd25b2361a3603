// A row of the notification centre: the title in bold with, at its right, how long ago the message came; the
// whole message under it; the unread indicator in the image place (kept, invisible, once read).
#pragma once

#include "Base/UI/HVTableViewCell.h"

#include <memory>
#include <string>

namespace ui {
class Button;
}

class HVNotificationTableViewCell : public HVTableViewCell {
public:
    explicit HVNotificationTableViewCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Subtitle,
                                         std::string reuseIdentifier = {});

    std::shared_ptr<ui::Button> offsetButton() const { return offsetButton_.lock(); }
    // One line of title, 20 points, and the message wrapped within the content width less 28.
    double estimatedHeight();

    void layoutSubviews() override;
    std::string className() const override { return "HVNotificationTableViewCell"; }

private:
    std::weak_ptr<ui::Button> offsetButton_;
};
