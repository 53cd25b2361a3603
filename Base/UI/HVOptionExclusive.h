// A member of an exclusive set of options (sorting modes, a map chooser): choosing it selects it, deselects
// the others of its set, and runs the action it was made with, given its parameter or its index in the set.
#pragma once

#include "Base/UI/HVOption.h"

#include <limits>

class HVOptionExclusive : public HVOption {
public:
    // The index passed for an option missing from its own set.
    static constexpr std::size_t NotFound = std::numeric_limits<std::size_t>::max();

    // The action and parameter given become the second ones; the option's own action chooses it.
    explicit HVOptionExclusive(std::string title, gfx::ImagePtr icon = nullptr, HVOptionAction action = {},
                               HVOptionParameter actionParameter = {});

    // What choosing the option does (its own action, so what `execute` does): selects it, then runs the
    // second action with the second parameter, or with the option's index in its set.
    void eventOptionExclusiveClicked();

    // Changes nothing when the flag is already so; otherwise every exclusive member of the set is selected
    // when it is this option and deselected when not. Asking to deselect the selected option therefore
    // leaves it selected, and an option outside its own set never changes this way.
    void setSelected(bool selected) override;

    // The members of the set, held weakly: the list belongs to the group that holds them.
    std::shared_ptr<HVOptionList> options() const { return options_.lock(); }
    void setOptions(const std::shared_ptr<HVOptionList>& options) { options_ = options; }
    const HVOptionAction& action2() const { return action2_; }
    void setAction2(HVOptionAction action) { action2_ = std::move(action); }
    std::shared_ptr<void> target2() const { return action2_.target(); }
    const HVOptionParameter& actionParameter2() const { return actionParameter2_; }
    void setActionParameter2(HVOptionParameter parameter) { actionParameter2_ = std::move(parameter); }

private:
    std::weak_ptr<HVOptionList> options_;
    HVOptionAction action2_;
    HVOptionParameter actionParameter2_;
};
