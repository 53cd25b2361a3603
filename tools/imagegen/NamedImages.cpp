#include "tools/imagegen/NamedImages.h"

std::vector<NamedImage> allNamedImages() {
    std::vector<NamedImage> all;
    for (auto group : {richTextImages})
        for (NamedImage& image : group())
            all.push_back(std::move(image));
    return all;
}
