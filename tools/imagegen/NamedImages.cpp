/*
 * Joins the lists of all the picture groups into one by calling each group's function in turn and
 * moving its images to the end, so the order of the functions below decides the order of the
 * result.
 */
#include "tools/imagegen/NamedImages.h"

std::vector<NamedImage> allNamedImages() {
    std::vector<NamedImage> all;
    // One group a line, so that groups join without touching each other.
    for (auto group : {
             // These are function names, not calls: a group's list is built when the loop reaches
             // it, and its images can be moved out because that list is a temporary.
             detailImages,
             formImages,
             optionImages,
             launchImages,
             richTextImages,
             cardImages,
             catalogueImages,
             catalogueCardImages,
             barcodeImages,
             noteImages,
             recorderImages,
             mapImages,
             mediaImages,
             socialImages,
             programmeImages,
             speakerImages,
             identityImages,
             entityImages,
             visitImages,
             networkingImages,
             agendaImages,
             contentImages,
             photoBoothImages,
             menuImages,
             topBarImages,
             barImages,
         })
        for (NamedImage& image : group())
            all.push_back(std::move(image));
    return all;
}
