// Writes every named image as <name>.png and <name>@2x.png into the folder given.
#include "tools/imagegen/NamedImages.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: imagegen <Resources folder>\n");
        return 2;
    }
    std::filesystem::path folder = argv[1];
    int failed = 0;
    for (const NamedImage& image : allNamedImages())
        for (int scale : {1, 2}) {
            // Both passes draw with the same size and only the context's scale differs, so the
            // drawing code needs no case for @2x.
            gfx::BitmapContext context(image.size, scale);
            image.draw(context, image.size);
            std::string file = image.name + (scale == 1 ? "" : "@2x") + ".png";
            // A failed write is counted and the loop goes on, so one run names each file it could
            // not write and then exits with 1.
            if (!context.makeImage()->writePNG((folder / file).string())) {
                std::fprintf(stderr, "imagegen: cannot write %s\n", file.c_str());
                ++failed;
            }
        }
    return failed == 0 ? 0 : 1;
}
