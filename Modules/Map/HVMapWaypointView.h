// The panel in which the map screen shows the selected booth or point of interest: its name (a tap on it
// opens the waypoint's own card), a table of its exhibitors or linked maps, and, on a map with path
// finding, a bar to make it the route's start or destination or to clear the route.
#pragma once

#include "Platform/UI/View.h"

#include <functional>
#include <memory>

namespace ui {
class BarButtonItem;
class Label;
class TableView;
class Toolbar;
} // namespace ui

class HVMapWaypointView : public ui::View {
public:
    static constexpr double kTitleHeight = 34;
    static constexpr double kBarHeight = 42;

    // With a bar of route items (start, clear, destination) or without.
    HVMapWaypointView(const gfx::Rect& frame, std::vector<std::shared_ptr<ui::BarButtonItem>> barItems);

    ui::Label& title() const { return *title_; }
    ui::TableView& tableView() const { return *tableView_; }
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    // What a tap on the title does.
    std::function<void()> onTitleTap;

    void layoutSubviews() override;
    std::string className() const override { return "HVMapWaypointView"; }

private:
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::Toolbar> toolbar_;
};
