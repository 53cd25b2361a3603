// The card of one product: a header with its picture, name and price, its description, its company's web
// site, the contact person, documents, categories (which open their list), the module's extra fields and its
// pictures as a grid, then its linked items.
#pragma once

#include "Base/UI/HVCardViewController.h"

#include <cstdint>
#include <memory>
#include <string>

class HVProduct;
class HVProductModule;

class HVProductViewController : public HVCardViewController {
public:
    // Takes the event's "product" module as its module.
    HVProductViewController();
    ~HVProductViewController() override;

    // The card of the stored product of that id, or none.
    static std::shared_ptr<HVProductViewController> productViewControllerWithProductId(std::int64_t id);

    std::string cardClassName() const override { return "HVProductViewController"; }
    const std::shared_ptr<HVProduct>& product() const { return product_; }
    // The card's item; counts "FPDT". The same product again does nothing.
    void setProduct(std::shared_ptr<HVProduct> product);
    const std::shared_ptr<HVProductModule>& productModule() const { return productModule_; }

    void viewDidLoad() override;
    // Name and price, then the base's text.
    std::string messageToShare() const override;

private:
    std::shared_ptr<HVProduct> product_;
    std::shared_ptr<HVProductModule> productModule_;
};
