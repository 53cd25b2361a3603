// How a card offers its item to the address book without including the contacts layer: the layer installs
// an opener in the screen registry's slot, and the card hands it the person's values under the keys below and
// the address of a picture.
#pragma once

#include "Base/UI/HVScreenRegistry.h"

#include <functional>
#include <map>
#include <string>

class HVViewController;

// The keys of a new person's values.
inline constexpr const char* HVPersonKeyName = "ABUnknownPersonViewControllerPersonKeyName";
inline constexpr const char* HVPersonKeyNamePro = "ABUnknownPersonViewControllerPersonKeyNamePro";
inline constexpr const char* HVPersonKeyFirstName = "ABUnknownPersonViewControllerPersonKeyFirstName";
inline constexpr const char* HVPersonKeyLastName = "ABUnknownPersonViewControllerPersonKeyLastName";
inline constexpr const char* HVPersonKeyFunction = "ABUnknownPersonViewControllerPersonKeyFunction";
inline constexpr const char* HVPersonKeyCompany = "ABUnknownPersonViewControllerPersonKeyCompany";
inline constexpr const char* HVPersonKeyAddress = "ABUnknownPersonViewControllerPersonKeyAddress";
inline constexpr const char* HVPersonKeyCity = "ABUnknownPersonViewControllerPersonKeyCity";
inline constexpr const char* HVPersonKeyZip = "ABUnknownPersonViewControllerPersonKeyZip";
inline constexpr const char* HVPersonKeyCountry = "ABUnknownPersonViewControllerPersonKeyCountry";
inline constexpr const char* HVPersonKeyPhone1 = "ABUnknownPersonViewControllerPersonKeyPhone1";
inline constexpr const char* HVPersonKeyPhone2 = "ABUnknownPersonViewControllerPersonKeyPhone2";
inline constexpr const char* HVPersonKeyFax = "ABUnknownPersonViewControllerPersonKeyFax";
inline constexpr const char* HVPersonKeyEmail1 = "ABUnknownPersonViewControllerPersonKeyEmail1";
inline constexpr const char* HVPersonKeyEmail2 = "ABUnknownPersonViewControllerPersonKeyEmail2";
inline constexpr const char* HVPersonKeyWebsite = "ABUnknownPersonViewControllerPersonKeyWebsite";
inline constexpr const char* HVPersonKeyNote = "ABUnknownPersonViewControllerPersonKeyNote";

struct HVNewContactRequest {
    std::map<std::string, std::string> values; // only the values that are set
    std::string imageURL;                      // the person's picture, loaded when given
};

// Shows the new person over the screen.
struct HVNewContactSlot {
    using Opener = std::function<void(HVViewController& from, const HVNewContactRequest& request)>;
    static constexpr const char* what = "the address book";
};
