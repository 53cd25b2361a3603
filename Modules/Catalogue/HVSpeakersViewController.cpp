/*
 * Shows the speakers either as the inherited table or as a cover flow, both fed by the same
 * fetched results. viewDidLoad adds the two presentation entries and picks one; switchView then
 * swaps the main view's content. coverFlowView_ doubles as the state: while it is set, new results
 * rebuild the cover flow, and going back to the table clears it. The cover flow asks for photos by
 * index, the file loader fetches them, and didLoadFile maps the answer back to the speaker's
 * present index.
 */
#include "Modules/Catalogue/HVSpeakersViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/HVSpeaker.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptionExclusive.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/ObjectID.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableView.h"

#include <algorithm>

namespace {

// The speaker a photo was asked for.
struct PhotoRequest {
    // An object identifier rather than an index, because an index only has a meaning within one
    // set of results.
    store::ObjectID speaker;
};

} // namespace

HVSpeakersViewController::HVSpeakersViewController() : HVCatalogueItemsViewController("speaker", "HVSpeaker") {
    // The module's sorting modes alone: no extra fields.
    std::optional<std::string> sort;
    // The entity is asked for the attribute before its value is read, so a module type without
    // "sort" leaves the mode unset.
    if (auto listed = module(); listed && listed->entity().attribute("sort"))
        sort = listed->attributeValue("sort").asText();
    setSortingModes(sortingModesForModule(sort, std::nullopt));
    analytics.xitiSubsite = 11;
    analytics.xitiPage = "Accueil_Speaker";
    defaultImage_ = ui::imageNamed("speaker");
}

HVSpeakersViewController::~HVSpeakersViewController() {
    // The cover flow goes first: its covers ask nothing more of the list.
    reelflowView_.reset();
    coverFlowView_.reset();
    // The member is tested directly instead of going through fileLoader(), which would create a
    // loader just to cancel it. Loads still under way are cancelled because this object is their
    // delegate.
    if (fileLoader_)
        fileLoader_->cancelLoadingOfFileforDelegate(this);
}

// Created on first use with the event id of that moment; later calls return the same loader, and
// the destructor relies on it being the one that received the requests.
const std::shared_ptr<HVFileLoader>& HVSpeakersViewController::fileLoader() {
    if (!fileLoader_)
        fileLoader_ = std::make_shared<HVFileLoader>(eventId());
    return fileLoader_;
}

// Absent services or an absent configuration count as no, which leaves both presentations
// available.
bool HVSpeakersViewController::forceSpeakerList() const {
    auto config = services() ? services()->config() : nullptr;
    return config && config->forceSpeakerList();
}

std::string HVSpeakersViewController::detailText(const store::Object& item) const {
    auto* speaker = dynamic_cast<const HVSpeaker*>(&item);
    return speaker ? stringWithString1(speaker->function(), speaker->company(), " ") : std::string();
}

// Turns a cover's index into a speaker. It gives null for a negative index, such as the -1 a cover
// flow without selection reports, for one past the end, and for an object of another type, so
// callers test the result instead of the index.
std::shared_ptr<HVSpeaker> HVSpeakersViewController::speakerAtIndex(std::int64_t index) {
    auto results = fetchedResultsController();
    if (!results || index < 0 || std::size_t(index) >= results->fetchedObjects().size())
        return nullptr;
    return std::dynamic_pointer_cast<HVSpeaker>(results->fetchedObjects()[std::size_t(index)]);
}

// MARK: Presentations

void HVSpeakersViewController::viewDidLoad() {
    HVCatalogueItemsViewController::viewDidLoad();
    if (forceSpeakerList())
        return;
    addPresentationOptions();
    // The list of entries stays empty when addPresentationOptions could not split the group; the
    // screen then stays as the base set it up.
    if (presentationOptions_.size() < 2)
        return;
    std::size_t withPhoto = 0, all = 0;
    if (auto results = fetchedResultsController()) {
        all = results->fetchedObjects().size();
        for (const auto& object : results->fetchedObjects())
            if (!object->attributeValue("icon").stringValue().empty())
                ++withPhoto;
    }
    // The comparison is strict. With 10 speakers the limit is 3: three photos still open the
    // table, four open the cover flow. An empty list compares 0 with 0 and opens the table.
    const std::size_t choice = double(withPhoto) > CoverFlowShare * double(all) ? 1 : 0;
    presentationOptions_[choice]->setSelected(true);
    switchView(choice);
}

void HVSpeakersViewController::addPresentationOptions() {
    auto self = fnd::sharedSelf(this);
    auto choose = HVOptionAction::bind(self, [](HVSpeakersViewController& screen, const HVOptionParameter& chosen) {
        // The index is the entry's place within presentationSet_, so 0 is the table and 1 the
        // cover flow, the values switchView expects. A choice without an index is ignored.
        if (auto index = chosen.index())
            screen.switchView(*index);
    });
    // The split below counts on the two new entries standing last in the returned group: with
    // three sorting modes it holds five entries, the first three for sorting and the last two for
    // the presentation.
    const auto& group = options.addSortingOptions(
        {fnd::localizedString("global_display_as_list"), fnd::localizedString("global_display_as_coverflow")},
        {ui::imageNamed("list1"), ui::imageNamed("users")}, choose);
    if (group.size() < 2)
        return;
    // The sorting entries and the two presentation entries each choose within their own set, and each
    // entry's action gets its place in that set: several sorting modes keep working beside the presentations.
    sortingSet_ = std::make_shared<HVOptionList>(group.begin(), group.end() - 2);
    presentationSet_ = std::make_shared<HVOptionList>(group.end() - 2, group.end());
    for (const auto& set : {sortingSet_, presentationSet_})
        for (const auto& entry : *set)
            if (auto exclusive = std::dynamic_pointer_cast<HVOptionExclusive>(entry))
                exclusive->setOptions(set);
    presentationOptions_ = *presentationSet_;
    // The sorting mode in use stays chosen.
    if (sortingModesIndex() < sortingSet_->size())
        (*sortingSet_)[sortingModesIndex()]->setSelected(true);
}

void HVSpeakersViewController::switchView(unsigned long presentation) {
    auto main = mainView();
    if (!main)
        return;
    auto current = main->contentView();
    if (presentation != 0) {
        // Built before the present content is removed, because the new container takes its frame
        // from that content. When the cover flow is being rebuilt, current is the old container,
        // which the local pointer keeps alive until it has been detached.
        createCoverFlowView();
        if (current)
            current->removeFromSuperview();
        main->setContentView(nullptr);
        main->addSubview(coverFlowView_);
        main->setContentView(coverFlowView_);
        return;
    }
    createTableView();
    auto table = tableView();
    if (!table)
        return;
    // A table that is already the content stays where it is and is only reloaded at the end.
    if (current && current != table)
        current->removeFromSuperview();
    // Clearing these ends the cover flow state: updateFetchRequest and controllerDidChangeContent
    // stop rebuilding it, and a photo that arrives late is dropped in didLoadFile.
    coverFlowView_.reset();
    reelflowView_.reset();
    nameLabel_.reset();
    companyFunctionLabel_.reset();
    if (!table->superview())
        main->addSubview(table);
    main->setContentView(table);
    table->reloadData();
}

void HVSpeakersViewController::createTableView() {
    createDefaultTableViews();
}

void HVSpeakersViewController::createCoverFlowView() {
    auto main = mainView();
    auto current = main ? main->contentView() : nullptr;
    // The frame comes from the present content, else from the screen's own bounds, else it is
    // empty.
    gfx::Rect frame = current ? current->frame() : (view() ? view()->bounds() : gfx::Rect{});
    const double w = frame.width(), h = frame.height();
    auto container = std::make_shared<ui::View>(frame);
    container->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    container->setBackgroundColor(gfx::Color::clear());

    // Makes one of the two 20-point text lines at the bottom. In a container 400 high they start
    // at 360 and 380, and the flexible top margin keeps them at the bottom edge when the height
    // changes.
    auto label = [&](double y, const char* fontName, double size) {
        auto made = std::make_shared<ui::Label>(gfx::Rect{0, y, w, 20});
        made->setFont(gfx::Font::namedOrSystem(fontName, size));
        made->setBackgroundColor(gfx::Color::clear());
        made->setTextAlignment(gfx::TextAlignment::Center);
        made->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
        container->addSubview(made);
        return made;
    };
    nameLabel_ = label(h - 40, "HelveticaNeue", 18);
    companyFunctionLabel_ = label(h - 20, "HelveticaNeue-Bold", 14);
    if (auto d = design()) {
        if (!d->contentTxtColor().empty()) {
            nameLabel_->setTextColor(color(d->contentTxtColor()));
            companyFunctionLabel_->setTextColor(color(d->contentTxtColor()));
        }
        // The labels get a background only when the design gives both row colours, and it is the
        // even one that is used.
        if (!d->contentOddColor().empty() && !d->contentEvenColor().empty()) {
            nameLabel_->setBackgroundColor(color(d->contentEvenColor()));
            companyFunctionLabel_->setBackgroundColor(color(d->contentEvenColor()));
        }
    }

    auto self = fnd::sharedSelf(this);
    auto flow = WyReelflowView::make(container->bounds());
    flow->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // Under the names: a tap on the selected speaker's name opens the card, as a tap on the photo does.
    container->insertSubviewBelow(flow, nameLabel_.get());
    for (const auto& shown : {nameLabel_, companyFunctionLabel_}) {
        shown->setUserInteractionEnabled(true);
        auto tap = std::make_shared<ui::TapGestureRecognizer>();
        tap->addTarget(
            this, fnd::bindWeak(this, [](HVSpeakersViewController& screen, ui::GestureRecognizer&) {
                if (screen.reelflowView_)
                    screen.imageSelected(*screen.reelflowView_, screen.reelflowView_->selectedIndex());
            }));
        ui::addGestureRecognizer(*shown, tap);
    }
    // Both pointers share ownership with the screen while pointing at one of its base classes.
    flow->setDataSource(std::shared_ptr<WyReelflowViewDataSource>(self, static_cast<WyReelflowViewDataSource*>(this)));
    flow->setViewDelegate(std::shared_ptr<WyReelflowViewDelegate>(self, static_cast<WyReelflowViewDelegate*>(this)));
    // The sources and the default picture must be in place before setNumberOfImages, which creates
    // the first covers at once: they take the default picture and ask the data source for their
    // photos at that moment.
    flow->setDefaultImage(defaultImage_);
    // Stored before the covers are created, since didLoadFile ignores any photo that arrives while
    // reelflowView_ is empty.
    coverFlowView_ = container;
    reelflowView_ = flow;

    nameLabel_->setText("");
    companyFunctionLabel_->setText("");
    auto results = fetchedResultsController();
    const std::int64_t count = results ? std::int64_t(results->fetchedObjects().size()) : 0;
    flow->setNumberOfImages(count);
    // setNumberOfImages selects the first cover without telling the delegate, so the labels are
    // filled by this direct call.
    if (count > 0)
        selectionDidChange(*flow, 0);
}

void HVSpeakersViewController::updateFetchRequest() {
    HVCatalogueItemsViewController::updateFetchRequest();
    // The cover flow keeps its photos and highlights by index. Left in place over results in
    // another order, it would show them on the wrong speakers, so it is built anew.
    if (coverFlowView_)
        switchView(1);
}

void HVSpeakersViewController::controllerDidChangeContent(store::FetchedResultsController& controller) {
    HVCatalogueItemsViewController::controllerDidChangeContent(controller);
    // Inserted, removed or moved speakers shift the indices too, so a change in the results calls
    // for the same rebuild as a new fetch.
    if (coverFlowView_)
        switchView(1);
}

// MARK: Cover flow

void HVSpeakersViewController::requestImageForIndex(WyReelflowView& view, std::int64_t index) {
    // Called for a cover whose photo is not stored yet. The answer comes later through
    // didLoadFile; until then the cover keeps the default picture.
    auto speaker = speakerAtIndex(index);
    if (!speaker)
        return;
    if (!speaker->icon().empty()) {
        auto self = fnd::sharedSelf(this);
        auto request = std::make_shared<PhotoRequest>(PhotoRequest{speaker->objectID()});
        fileLoader()->loadFileAtURL(speaker->icon(),
                                    std::shared_ptr<HVFileLoaderDelegate>(self, static_cast<HVFileLoaderDelegate*>(this)),
                                    std::static_pointer_cast<void>(request));
    }
    // Set independently of the photo, so a highlighted speaker without an icon still gets the
    // badge.
    if (speaker->highlightedValue())
        view.setHighlight(true, index);
}

void HVSpeakersViewController::didLoadFile(HVFileLoader&, const std::string& file, const std::string&,
                                           const std::shared_ptr<void>& context) {
    // The photo goes to the speaker it was asked for, wherever that speaker stands now: the cover flow may
    // have been rebuilt on other results since.
    auto request = std::static_pointer_cast<PhotoRequest>(context);
    if (!request || !reelflowView_)
        return;
    auto results = fetchedResultsController();
    if (!results)
        return;
    const auto& objects = results->fetchedObjects();
    auto found = std::find_if(objects.begin(), objects.end(),
                              [&](const store::ObjectPtr& object) { return object->objectID() == request->speaker; });
    if (found == objects.end())
        return;
    auto photo = gfx::Image::decode(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    // The distance from the start is the speaker's present index: a speaker found in fourth place
    // gets the photo on cover 3. Data that does not decode leaves the default picture.
    if (photo)
        reelflowView_->setImage(photo, std::int64_t(found - objects.begin()));
}

// An index without a speaker leaves the labels as they were.
void HVSpeakersViewController::selectionDidChange(WyReelflowView&, std::int64_t index) {
    auto speaker = speakerAtIndex(index);
    if (!speaker || !nameLabel_)
        return;
    nameLabel_->setText(speaker->name());
    companyFunctionLabel_->setText(stringWithString1(speaker->function(), speaker->company(), " "));
}

void HVSpeakersViewController::imageSelected(WyReelflowView&, std::int64_t index) {
    if (auto card = cardViewControllerWithItem(speakerAtIndex(index)))
        pushScreen(card, this);
}
