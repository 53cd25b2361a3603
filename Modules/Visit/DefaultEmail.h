// The address the visit's forms fill in first.
#pragma once

#include <string>

class HVBadgeModule;
class HVNetworkingModule;
class HVVisit;
class HVVisitModule;

// The first that is not empty: the visit's report address, the visitor's own card's, the badge's, then the
// "email" of the visit account's user information; empty without any. Every argument may be null.
std::string defaultEmailForVisit(const HVVisit* visit, const HVNetworkingModule* networkingModule,
                                 const HVBadgeModule* badgeModule, HVVisitModule* visitModule);
