// The speakers of the event's speaker module, as a table or as a cover flow of their photos: chosen by
// itself when enough of them have a photo, switched in the options panel, kept to the table by the
// configuration. The selected photo shows the speaker's name, function and company under it and opens the
// card when tapped.
#pragma once

#include "Base/Network/HVFileLoader.h"
#include "Modules/Catalogue/HVCatalogueItemsViewController.h"
#include "Modules/Catalogue/WyReelflowView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HVOption;
class HVSpeaker;
namespace ui {
class Label;
}

class HVSpeakersViewController : public HVCatalogueItemsViewController,
                                 public WyReelflowViewDataSource,
                                 public WyReelflowViewDelegate,
                                 public HVFileLoaderDelegate {
public:
    // The share of speakers with a photo above which the list opens on the cover flow.
    static constexpr double CoverFlowShare = 0.3;

    HVSpeakersViewController();
    ~HVSpeakersViewController() override;

    void viewDidLoad() override;
    // 0 shows the table, anything else the cover flow.
    void switchView(unsigned long presentation);
    void createTableView();
    void createCoverFlowView();

    // The cover flow is rebuilt, from the first speaker, on every new fetch and every change of the results.
    void updateFetchRequest() override;
    void controllerDidChangeContent(store::FetchedResultsController& controller) override;

    // The cover flow's data source and delegate.
    void requestImageForIndex(WyReelflowView& view, std::int64_t index) override;
    gfx::ImagePtr defaultImage() override { return defaultImage_; }
    void selectionDidChange(WyReelflowView& view, std::int64_t index) override;
    void imageSelected(WyReelflowView& view, std::int64_t index) override;
    // A photo arrived; its context names the speaker it was asked for.
    void didLoadFile(HVFileLoader& loader, const std::string& file, const std::string& url,
                     const std::shared_ptr<void>& context) override;

    // The cover flow's container while it is shown, else none; its parts.
    std::shared_ptr<ui::View> coverFlowView() const { return coverFlowView_; }
    std::shared_ptr<WyReelflowView> reelflowView() const { return reelflowView_; }
    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_; }
    std::shared_ptr<ui::Label> companyFunctionLabel() const { return companyFunctionLabel_; }
    // The two entries of the options panel that choose the presentation (none with the configuration's
    // table-only switch).
    const std::vector<std::shared_ptr<HVOption>>& presentationOptions() const { return presentationOptions_; }
    const std::shared_ptr<HVFileLoader>& fileLoader();

protected:
    // Function and company.
    std::string detailText(const store::Object& item) const override;

private:
    std::shared_ptr<HVSpeaker> speakerAtIndex(std::int64_t index);
    bool forceSpeakerList() const;
    void addPresentationOptions();

    gfx::ImagePtr defaultImage_;
    std::shared_ptr<ui::View> coverFlowView_;
    std::shared_ptr<WyReelflowView> reelflowView_;
    std::shared_ptr<ui::Label> nameLabel_, companyFunctionLabel_;
    std::shared_ptr<HVFileLoader> fileLoader_;
    // The exclusive sets of the sorting group: the sorting modes, and the two presentations apart.
    std::shared_ptr<std::vector<std::shared_ptr<HVOption>>> sortingSet_, presentationSet_;
    std::vector<std::shared_ptr<HVOption>> presentationOptions_;
};
