// The maps list: every map of the event as a thumbnail with its title, by order then title; a tap opens the
// map screen with all the maps, the tapped one shown first.
#pragma once

#include "Base/UI/HVListView.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Store/FetchedResultsController.h"
#include "Platform/UI/EdgeInsets.h"

#include <memory>

class HVMap;
class HVMapModule;

class HVMapsViewController : public HVViewController,
                             public HVListViewDataSource,
                             public HVListViewDelegate,
                             public store::FetchedResultsDelegate {
public:
    static constexpr double kElemSize = 104.5;
    static constexpr double kVGap = 15;

    HVMapsViewController();

    const std::shared_ptr<HVMapModule>& mapModule() const { return mapModule_; }
    const std::shared_ptr<store::FetchedResultsController>& fetchedResultsController() const {
        return results_;
    }
    std::shared_ptr<HVListView> listView() const { return listView_.lock(); }
    // The fetched map at a position, or none.
    std::shared_ptr<HVMap> mapAtPos(std::uint64_t pos) const;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    std::uint64_t numberOfElemsInListView(HVListView& listView) override;
    ui::ViewPtr elemAtPos(HVListView& listView, std::uint64_t pos) override;
    void buttonClicked(ui::Control& element);

private:
    std::shared_ptr<HVMapModule> mapModule_;
    std::shared_ptr<store::FetchedResultsController> results_;
    std::weak_ptr<HVListView> listView_;
    ui::EdgeInsets listViewInsets_;
};
