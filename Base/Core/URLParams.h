// Expansion of a file address whose query asks for a variant: the image for the screen's ratio, or map tiles.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The addresses to fetch for one server address: the ratio variant ("ratio" p or l), every tile of a tiled
// image ("w", "h", "l"), or the address itself. A text that is no absolute address gives an empty list.
std::vector<std::string> urlsFromParamsWithVersion(std::string_view address, unsigned version);
std::vector<std::string> urlsFromParams(std::string_view address);

// The codes of the configured ratio nearest the main screen's portrait and landscape shapes ("075" for 0.75),
// computed once per run from the current configuration and the main screen.
std::string portraitRatio();
std::string landscapeRatio();
// Forgets the kept codes, for tests that change the screen or the configuration.
void resetRatioCodes();

// The code of the ratio of ratios nearest target, compared in single precision; the first wins a tie.
std::string ratioCode(double target, const std::vector<double>& ratios);
