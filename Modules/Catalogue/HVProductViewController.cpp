/*
 * Fills the card of one stored product and composes the text that is shared about it. The
 * constructor looks up the module, setProduct passes the product on to the base card, and
 * viewDidLoad turns its fields into table sections. The product therefore has to be set before the
 * view loads, as the factory method does; a card loaded without one gets no header and no sections
 * here. The sections are added in the order of the calls in viewDidLoad.
 */
#include "Modules/Catalogue/HVProductViewController.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVProduct.h"
#include "Base/Model/HVProductCategory.h"
#include "Base/Model/HVProductModule.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Modules/Catalogue/CatalogueCardSections.h"
#include "Modules/Catalogue/HVExhibitorsCategoriesViewController.h"
#include "Modules/Catalogue/HVProductsViewController.h"
#include "Platform/Foundation/Bundle.h"

HVProductViewController::HVProductViewController() {
    // Without a running event, or with a module of another type, productModule_ stays null, which
    // viewDidLoad allows for when it adds the extras.
    if (auto running = event())
        productModule_ = std::dynamic_pointer_cast<HVProductModule>(running->moduleWithName("product"));
    setModule(productModule_);
    setDoNotShowAds(true);
    analytics.xitiSubsite = 12;
    analytics.xitiPageCategories = {"Zoom_Products"};
}

HVProductViewController::~HVProductViewController() = default;

std::shared_ptr<HVProductViewController> HVProductViewController::productViewControllerWithProductId(std::int64_t id) {
    // The cast passes a null through, so an unknown id and an item of another type both end in the
    // null return below.
    auto product = std::dynamic_pointer_cast<HVProduct>(HVScreenServices::shared()->itemOfType("HVProduct", id));
    if (!product)
        return nullptr;
    auto card = std::make_shared<HVProductViewController>();
    card->setProduct(product);
    return card;
}

// The comparison is by pointer, so the statistics code is added once per change of product, and
// not at all when the product is cleared with null.
void HVProductViewController::setProduct(std::shared_ptr<HVProduct> product) {
    if (product == product_)
        return;
    product_ = std::move(product);
    setItemKey("product");
    setItem(product_);
    if (product_)
        addStatCode("FPDT", std::to_string(product_->idValue()));
}

void HVProductViewController::viewDidLoad() {
    // Set ahead of the base's viewDidLoad, so that the page name is already in place while the
    // base loads.
    if (product_)
        analytics.xitiPage = product_->name();
    HVCardViewController::viewDidLoad();
    if (!product_)
        return;
    const HVProduct& shown = *product_;
    installHeader(shown.icon(), shown.name(), shown.price());

    catalogue::CardSections out(sections());
    out.text(HVTableViewSectionTypeDescription, fnd::localizedString("exhd_desc"), shown.desc());
    // The company's name serves as the section's title; a generic title stands in when the name is
    // not usable.
    std::string company = shown.company();
    auto site = out.section(HVTableViewSectionTypeCompany,
                            catalogue::usable(company) ? company : fnd::localizedString("global_company"));
    site.web(HVTableViewRowTypeWeb, shown.website());
    site.close();

    auto person = out.section(HVTableViewSectionTypeContact, fnd::localizedString("exhd_contact"));
    person.row(HVTableViewRowTypeContactName, shown.cname());
    person.row(HVTableViewRowTypeContactFunction, shown.cfunction());
    person.phone(HVTableViewRowTypePhone, shown.cphone());
    person.email(HVTableViewRowTypeEmail, shown.cemail());
    person.close();

    out.documents(fnd::localizedString("exhd_doc"), shown.docs());
    out.categories<HVProductCategory, HVProductsCategoriesViewController, HVProductsViewController>(
        shown.toMany("categories"));
    out.extras(productModule_ ? productModule_->extras() : std::string(),
               {shown.extra1(), shown.extra2(), shown.extra3()});
    auto pictures = out.section(HVTableViewSectionTypePictures, fnd::localizedString("global_pictures"));
    pictures.row(HVTableViewRowTypePictures, shown.pictures());
    pictures.close();

    loadLinkedModuleItems();
}

std::string HVProductViewController::messageToShare() const {
    std::vector<std::string> parts;
    if (product_) {
        parts.push_back(product_->name());
        // An unusable price is left out altogether, so the shared text then goes straight from the
        // name to the base's text.
        if (catalogue::usable(product_->price()))
            parts.push_back(product_->price());
    }
    parts.push_back(HVCardViewController::messageToShare());
    return catalogue::joinedBySpaces(parts);
}
