// The named images the generator draws, each at 1x and 2x: a name, a size in points and a drawing.
#pragma once

#include "Platform/Graphics/Context.h"

#include <functional>
#include <string>
#include <vector>

struct NamedImage {
    std::string name;
    gfx::Size size;
    std::function<void(gfx::Context&, gfx::Size)> draw;
};

// Each group of images adds its own list here.
std::vector<NamedImage> barcodeImages();
std::vector<NamedImage> detailImages();
std::vector<NamedImage> formImages();
std::vector<NamedImage> optionImages();
std::vector<NamedImage> richTextImages();
std::vector<NamedImage> catalogueImages();
std::vector<NamedImage> catalogueCardImages();
std::vector<NamedImage> launchImages();
std::vector<NamedImage> noteImages();
std::vector<NamedImage> recorderImages();
std::vector<NamedImage> mapImages();
std::vector<NamedImage> socialImages();
std::vector<NamedImage> cardImages();
std::vector<NamedImage> mediaImages();
std::vector<NamedImage> identityImages();
std::vector<NamedImage> entityImages();
std::vector<NamedImage> programmeImages();
std::vector<NamedImage> speakerImages();
std::vector<NamedImage> visitImages();
std::vector<NamedImage> networkingImages();
std::vector<NamedImage> agendaImages();
std::vector<NamedImage> contentImages();
std::vector<NamedImage> photoBoothImages();
std::vector<NamedImage> menuImages();
std::vector<NamedImage> topBarImages();
std::vector<NamedImage> barImages();

// Every image, in the order they are written.
std::vector<NamedImage> allNamedImages();
