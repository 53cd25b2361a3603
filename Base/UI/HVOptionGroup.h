// A foldable option of the options panel that holds sub-options one indentation level deeper: running it
// folds or unfolds it, and the panel shows its sub-options under it while it is unfolded.
#pragma once

#include "Base/UI/HVOption.h"

class HVOptionGroup : public HVOption {
public:
    // Folded, with no sub-options; the panel keeps it open when it runs.
    explicit HVOptionGroup(std::string title, gfx::ImagePtr icon = nullptr, HVOptionAction action = {},
                           HVOptionParameter actionParameter = {});

    // Appends the sub-option one level deeper than the group.
    void addOption(const std::shared_ptr<HVOption>& option);
    void removeOption(const std::shared_ptr<HVOption>& option);
    std::shared_ptr<HVOption> optionAtIndex(std::size_t index) const;
    std::size_t optionsCount() const { return options_->size(); }
    // The sub-options; the list is the group's own (an exclusive set of them may hold it weakly).
    const std::shared_ptr<HVOptionList>& options() const { return options_; }
    void setOptions(HVOptionList options) { *options_ = std::move(options); }

    bool isFolded() const { return folded_; }
    void setFolded(bool folded) { folded_ = folded; }

    // Flips the fold, then runs the group's own action, if any.
    void execute() override;

private:
    std::shared_ptr<HVOptionList> options_ = std::make_shared<HVOptionList>();
    bool folded_ = true;
};
