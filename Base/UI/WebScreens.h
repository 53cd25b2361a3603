// The web screens the dispatch opens: the two link modules and the web page of an ad target.
#pragma once

class HVScreenRegistry;

void registerWebScreens(HVScreenRegistry& registry);
