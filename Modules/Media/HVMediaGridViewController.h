// The media items of one type as a grid of tiles, in one category or all of them: pictures and videos as
// thumbnails with their name below, other files as their file-type icon with the name over it. A tap opens
// the item (HVMediaItems).
#pragma once

#include "Base/UI/HVListView.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Store/FetchedResultsController.h"
#include "Platform/UI/EdgeInsets.h"

#include <memory>
#include <string>
#include <vector>

class HVMediaCategory;
class HVMedium;
namespace ui {
class Control;
}

class HVMediaGridViewController : public HVViewController,
                                  public HVListViewDataSource,
                                  public HVListViewDelegate,
                                  public store::FetchedResultsDelegate {
public:
    explicit HVMediaGridViewController(std::string type);

    const std::string& type() const { return type_; }
    const std::shared_ptr<HVMediaCategory>& category() const { return category_; }
    // The category shown; none for every item of the type. Set before the view loads.
    void setCategory(std::shared_ptr<HVMediaCategory> category) { category_ = std::move(category); }
    std::shared_ptr<HVModule> mediaModule() const { return mediaModule_; }
    const std::shared_ptr<store::FetchedResultsController>& fetchedResultsController() const {
        return results_;
    }
    std::shared_ptr<HVListView> listView() const { return listView_.lock(); }
    // The items in grid order.
    std::vector<std::shared_ptr<HVMedium>> media() const;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    std::uint64_t numberOfElemsInListView(HVListView& listView) override;
    ui::ViewPtr elemAtPos(HVListView& listView, std::uint64_t pos) override;
    // Opens the item of the tapped tile.
    void buttonClicked(ui::Control& element);

private:
    void initFetchedResultsController();

    std::string type_;
    std::shared_ptr<HVMediaCategory> category_;
    std::shared_ptr<HVModule> mediaModule_;
    std::shared_ptr<store::FetchedResultsController> results_;
    std::weak_ptr<HVListView> listView_;
    ui::EdgeInsets listViewInsets_;
};
