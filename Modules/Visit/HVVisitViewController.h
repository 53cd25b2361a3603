// The visitor's plan: one row per kind of thing that can be planned (exhibitors, sessions, products, speakers
// and each available generic entity module) counting the planned ones and opening their list, then the tools
// (locate the planned exhibitors on the map, the visit notes, the visit report). When the visit module's
// account at the outside visit service is signed in, the options also bring the plan down from it.
#pragma once

#include "Base/Network/HVConnection.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Store/Object.h"
#include "Platform/UI/EdgeInsets.h"
#include "Platform/UI/TableView.h"

#include <memory>
#include <optional>
#include <vector>

class HVEntityModule;
class HVNetworkingModule;
class HVVisit;
class HVVisitModule;
namespace store {
class Context;
}
namespace ui {
class ProgressOverlay;
}

class HVVisitViewController : public HVViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public HVConnectionDelegate {
public:
    // The kinds of rows: the planned items of a catalogue module, a generic entity module's (Entities) and
    // the tools.
    enum Kind {
        Exhibitors = 1,
        Conferences = 2,
        Products = 3,
        Speakers = 4,
        Notes = 5,
        Entities = 6,
        Locate = 7,
        Report = 8,
    };
    struct Row {
        Kind kind;
        std::shared_ptr<HVEntityModule> module;
    };

    HVVisitViewController();
    ~HVVisitViewController() override;

    std::shared_ptr<HVVisitModule> visitModule() const { return visitModule_; }
    std::shared_ptr<HVVisit> visit() const { return visit_; }
    const std::vector<Row>& tableViewContent() const { return tableViewContent_; }
    const std::vector<Kind>& tableViewContentTools() const { return tableViewContentTools_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
    const std::shared_ptr<ui::ProgressOverlay>& hud() const { return hud_; }
    const std::shared_ptr<HVConnection>& connection() const { return connection_; }
    // The throw-away context of the last temporary "visit" filter.
    const std::shared_ptr<store::Context>& temporaryManagedObjectContext() const { return temporaryContext_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    int numberOfSectionsInTableView(ui::TableView& table) override;
    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& table, int section) override;
    ui::ViewPtr viewForHeaderInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    // The design's row colours, the highlight colour for a favourite row.
    std::optional<gfx::Color> backgroundColorForCell(ui::TableViewCell& cell, ui::IndexPath path) const;

    // The count a row shows; none for the report.
    std::optional<std::size_t> countForRow(const Row& row) const;
    // Asks before bringing the plan down from the visit service.
    void synchronizeVisitAlert();
    // Sends the account's log-in to the visit service, whose answer replaces the plan.
    void synchronizeVisit();
    // The planned exhibitors' places on the map screen; an alert when none has one.
    void locateVisitedExhibitors();

    void connectionDidFinishLoading(HVConnection& connection) override;
    void connectionDidFailWithError(HVConnection& connection, const net::Error& error) override;

private:
    void planChanged(const std::string& key, store::KeyChange change);
    std::optional<ui::IndexPath> indexPathOfKind(Kind kind) const;
    void openEntities(const std::shared_ptr<HVEntityModule>& module, ui::IndexPath path);
    void openNotes(ui::IndexPath path);
    void openReport(ui::IndexPath path);
    void pushWithDeselection(const std::shared_ptr<HVViewController>& screen, ui::IndexPath path);
    void showAlert(const std::string& messageKey, bool confirm = false);

    std::shared_ptr<HVVisitModule> visitModule_;
    std::shared_ptr<HVVisit> visit_;
    std::shared_ptr<HVNetworkingModule> networkingModule_;
    std::vector<std::shared_ptr<HVEntityModule>> entityModules_;
    std::vector<Row> tableViewContent_;
    std::vector<Kind> tableViewContentTools_;
    std::shared_ptr<ui::TableView> tableView_;
    ui::EdgeInsets tableViewInsets_;
    gfx::ImagePtr placeholder_;
    std::shared_ptr<HVConnection> connection_;
    std::shared_ptr<ui::ProgressOverlay> hud_;
    std::shared_ptr<store::Context> temporaryContext_;
    std::vector<store::Observation> observations_;
};
