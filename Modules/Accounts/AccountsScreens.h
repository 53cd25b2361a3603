// The screens of the accounts module library, registered in one place.
#pragma once

class HVScreenRegistry;

void registerAccountsScreens(HVScreenRegistry& registry);
