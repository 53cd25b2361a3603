/*
 * Paints list rows in colours read from the design's texts, each text picked by a member pointer
 * and turned into an optional colour. A cell without a background gets its background and
 * selection views when the table asks for it. The background is replaced before each display by
 * the colour that backgroundColorForCell gives, so a subclass changes the row colours by
 * overriding that method alone.
 */
#include "Base/UI/HVBiColorTableViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/UI/HVTableViewCell.h"

std::optional<gfx::Color> designColor(const std::shared_ptr<HVDesign>& design, std::string (HVDesign::*field)() const) {
    if (!design)
        return std::nullopt;
    std::string text = ((*design).*field)();
    if (text.empty())
        return std::nullopt;
    return color(text);
}

ui::ViewPtr plainView(std::optional<gfx::Color> colour) {
    auto view = std::make_shared<ui::View>();
    view->setBackgroundColor(colour);
    return view;
}

std::optional<gfx::Color> designRowColor(const std::shared_ptr<HVDesign>& design, ui::TableViewCell& cell,
                                         ui::IndexPath path) {
    // A cell of another class has no favourite flag to ask for and goes by its row number.
    auto* listCell = dynamic_cast<HVTableViewCell*>(&cell);
    if (listCell && listCell->favorite())
        return designColor(design, &HVDesign::contentHighlightColor);
    // Rows count from 0, so the first row of a section takes the even colour and the second the
    // odd one.
    return designColor(design, path.row % 2 ? &HVDesign::contentOddColor : &HVDesign::contentEvenColor);
}

std::optional<gfx::Color> HVBiColorTableViewController::backgroundColorForCell(ui::TableViewCell& cell,
                                                                              ui::IndexPath path) {
    return designRowColor(design(), cell, path);
}

std::shared_ptr<ui::TableViewCell> HVBiColorTableViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                      ui::IndexPath path) {
    auto cell = HVTableViewController::cellForRowAtIndexPath(table, path);
    // A cell that already has a background view keeps both of its views, so the selection view is
    // not built again on reuse. The odd colour set here only lasts until willDisplayCell replaces
    // it.
    if (cell && !cell->backgroundView()) {
        cell->setBackgroundView(plainView(designColor(design(), &HVDesign::contentOddColor)));
        cell->setSelectedBackgroundView(plainView(designColor(design(), &HVDesign::contentSelectionColor)));
    }
    return cell;
}

void HVBiColorTableViewController::willDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                                                   ui::IndexPath path) {
    HVTableViewController::willDisplayCell(table, cell, path);
    // Decided after the screen filled the cell, so that its favourite flag counts and a reused cell never
    // keeps the colour of its previous row.
    cell.setBackgroundView(plainView(backgroundColorForCell(cell, path)));
}
