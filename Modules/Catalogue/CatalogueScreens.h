// The catalogue module's one registration function: its lists and cards, in the screen registry under the
// operations the module dispatch performs, and the cards of its items by entity name.
#pragma once

class HVScreenRegistry;

void registerCatalogueScreens(HVScreenRegistry& registry);
