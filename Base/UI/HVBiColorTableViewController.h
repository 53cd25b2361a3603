// A store-backed list in the design's row colours: rows alternate between the even and odd colours (the
// count restarts in each section), favourite rows take the highlight colour and a selected row the
// selection colour. The base of most list screens.
#pragma once

#include "Base/UI/HVTableViewController.h"

#include <optional>

class HVDesign;

// The colour of a row in the design's colours: the highlight colour for a favourite cell, else the odd or
// even colour by the row number within its section; none without a design or such a colour.
std::optional<gfx::Color> designRowColor(const std::shared_ptr<HVDesign>& design, ui::TableViewCell& cell,
                                         ui::IndexPath path);

class HVBiColorTableViewController : public HVTableViewController {
public:
    // The colour of a row: the highlight colour for a favourite cell, else the odd or even colour by the row
    // number within its section; none when the design has no such colour.
    virtual std::optional<gfx::Color> backgroundColorForCell(ui::TableViewCell& cell, ui::IndexPath path);

    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
};
