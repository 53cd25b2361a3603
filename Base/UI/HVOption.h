// An entry of the options panel: title, subtitle and icon, a target-action that `execute` runs, and the
// enabled and selected flags its row shows. Every change the row shows is announced with
// "HVOptionUpdateNotification" (sender: the option), so that an open panel redraws that row.
#pragma once

#include "Base/UI/HVOptionAction.h"
#include "Platform/Graphics/Image.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class ImageView;
}

inline constexpr const char* HVOptionUpdateNotification = "HVOptionUpdateNotification";

// How the panel runs a chosen option.
namespace HVOptionExecution {
enum : unsigned {
    CloseThenExecute = 0,   // the panel closes, and the option runs 0.3 s later
    ExecuteThenClose = 1,   // the option runs, then the panel closes
    ExecuteAndStayOpen = 2, // the option runs and the panel stays open
};
}

class HVOption;
using HVOptionList = std::vector<std::shared_ptr<HVOption>>;

// Options are always owned by shared pointers (std::make_shared): `execute` passes the option itself.
class HVOption : public std::enable_shared_from_this<HVOption> {
public:
    explicit HVOption(std::string title, gfx::ImagePtr icon = nullptr, HVOptionAction action = {},
                      HVOptionParameter actionParameter = {});
    virtual ~HVOption();
    HVOption(const HVOption&) = delete;
    HVOption& operator=(const HVOption&) = delete;

    // Title, subtitle and icon post the update unless given the very value already held: the same text
    // object, the same image. An equal text held elsewhere is a new value and posts.
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    // Empty: no second line.
    const std::string& subTitle() const { return subTitle_; }
    void setSubTitle(const std::string& subTitle);
    const gfx::ImagePtr& icon() const { return icon_; }
    void setIcon(gfx::ImagePtr icon);

    // The target of the action while it lives (null for a plain callable).
    std::shared_ptr<void> target() const { return action_.target(); }
    const HVOptionAction& action() const { return action_; }
    void setAction(HVOptionAction action) { action_ = std::move(action); }
    // Given to the action; when nil the option itself is.
    const HVOptionParameter& actionParameter() const { return actionParameter_; }
    void setActionParameter(HVOptionParameter parameter) { actionParameter_ = std::move(parameter); }

    // The flags post the update only when they change.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);

    unsigned executionOption() const { return executionOption_; }
    void setExecutionOption(unsigned option) { executionOption_ = option; }
    // Indentation of the option's row in steps of the panel's indentation width.
    int cellIndentationLevel() const { return cellIndentationLevel_; }
    void setCellIndentationLevel(int level) { cellIndentationLevel_ = level; }

    // Performs the action with the parameter, or with the option itself when there is none.
    virtual void execute();

    // The placeholder as icon at once, then the image of the address fitted into 28 x 28 points when it
    // arrives; the placeholder stays when none does.
    void loadURL(const std::string& url, gfx::ImagePtr placeholder);

protected:
    void postUpdate();

private:
    std::string title_;
    std::string subTitle_;
    gfx::ImagePtr icon_;
    HVOptionAction action_;
    HVOptionParameter actionParameter_;
    bool enabled_ = true;
    bool selected_ = false;
    unsigned executionOption_ = HVOptionExecution::CloseThenExecute;
    int cellIndentationLevel_ = 0;
    // Kept while an icon loads: the loader follows the view it fills.
    std::shared_ptr<ui::ImageView> iconLoad_;
};
