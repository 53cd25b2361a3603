// The row of an option in the options panel: its icon kept within 25 points, its title and subtitle.
#pragma once

#include "Platform/UI/TableViewCell.h"

class HVOptionCell : public ui::TableViewCell {
public:
    static constexpr const char* Identifier = "HVOptionCell";
    static constexpr double IconSize = 25;

    HVOptionCell();

    void layoutSubviews() override;
    std::string className() const override { return "HVOptionCell"; }
};
