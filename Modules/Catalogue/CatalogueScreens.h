// The catalogue module's screens: the exhibitor and product lists and their category trees, the partner list of
// the information module, and the cards of its items by entity name.
#pragma once

class HVScreenRegistry;

void registerCatalogueScreens(HVScreenRegistry& registry);
