// The tall row of the media list: a large thumbnail with rounded corners over the item's name.
#pragma once

#include "Base/UI/HVTableViewCell.h"
#include "Platform/Graphics/Image.h"

#include <string>

class HVMediumCell : public HVTableViewCell {
public:
    static constexpr const char* reuseIdentifier = "HVMediumCellIdentifier";
    HVMediumCell();

    // Rounds the thumbnail's corners and loads the address into it, showing the placeholder meanwhile.
    void loadURL(const std::string& url, gfx::ImagePtr placeholder);

    void layoutSubviews() override;
    std::string className() const override { return "HVMediumCell"; }
};
