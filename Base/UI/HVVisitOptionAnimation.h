// The add-to-visit badge of a visit-plan entry in the options panel: from the entry's picture towards the
// panel's entry that opens the visit (its picture, else its title), showing how many items came or went.
#pragma once

class HVOption;
class HVViewController;

// Nothing when the panel in use shows no row for the option.
void startVisitAnimFromOption(HVViewController& screen, const HVOption* option, long count);
