// The catalogue module's screens: the exhibitor and product lists and their category trees, and the partner
// list of the information module.
#pragma once

class HVScreenRegistry;
void registerCatalogueScreens(HVScreenRegistry& registry);
