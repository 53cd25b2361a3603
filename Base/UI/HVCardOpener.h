// How a screen gets the card of a catalogue item (an exhibitor, conference, speaker or product) without
// including the module that owns the card: that module installs a factory under the item's entity name when
// it registers its screens, and the screen asks for the card of an item it holds.
#pragma once

#include <functional>
#include <memory>
#include <string>

class HVViewController;
namespace store {
class Object;
}

struct HVCardRequest {
    std::shared_ptr<store::Object> item;
    // What the card does once it has appeared ("ddedoc": the exhibitor's documentation request), or empty.
    std::string action;
};

using HVCardFactory = std::function<std::shared_ptr<HVViewController>(const HVCardRequest& request)>;

// Installs the factory of an entity's cards ("HVExhibitor", "HVConference", "HVSpeaker", "HVProduct"); an
// empty one removes it.
void setCardFactory(const std::string& entityName, HVCardFactory factory);
// The item's card; null, and logged, when no factory is installed for the entity or it made none.
std::shared_ptr<HVViewController> cardViewControllerForItem(const std::string& entityName,
                                                            const HVCardRequest& request);
