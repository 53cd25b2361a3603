// Writes the demo event's printed codes as camera pictures (640 x 480, the code on a white sheet) into a
// folder, for the barcode reader's simulated camera: `democodes <folder>`, then
// `sarvik --camera-source <folder>/exhibitor-12.png`, or the script step "camera <folder>/vote.png".
// Resources/DemoCodes is its committed output.
#include "Platform/Device/BarcodeDecoder.h"
#include "Platform/Foundation/Base64.h"
#include "Platform/Graphics/Image.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string base = "http://qr.demo.sarvik.example/s?hvevt=42&";

std::string payload(const std::string& text) {
    std::string encoded = fnd::base64Encode(text.data(), text.size()), escaped;
    for (char c : encoded)
        escaped += c == '=' ? std::string("%3D") : c == '+' ? std::string("%2B") : c == '/' ? std::string("%2F")
                                                                                         : std::string(1, c);
    return escaped;
}

struct Code {
    const char* name;
    std::string text;
};

std::vector<Code> codes() {
    return {
        // The event's own links: items put in the visit plan, a place on the map, a vote, a page.
        {"exhibitor-12", base + "hvmodule=exhibitor&hvdata=12&hvaction=ddedoc"},
        {"conference-3", base + "hvmodule=scheduler&hvdata=3"},
        {"speaker-4", base + "hvmodule=speaker&hvdata=4"},
        {"product-5", base + "hvmodule=product&hvdata=5"},
        {"map-you-are-here", base + "hvmodule=map&hvdata=1|420|310"},
        {"vote", base + "hvmodule=confi&hvdata=vote;1;3;Kaze Robotics for the start-up award"},
        {"web-programme", base + "hvmodule=url&hvdata=https://www.demo.sarvik.example/programme"},
        // Contact cards: the event's payload, MECARD and vCard.
        {"contact-payload",
         base + "hvmodule=card&hvdata=0&v=" +
             payload("n=Sato&p=Kenji&s=Kaze Robotics&t=+81 3 5550 0101&e=kenji@kaze.example")},
        {"contact-mecard", "MECARD:N:Lindqvist,Maja;TEL:+46 8 555 01 01;EMAIL:maja@nordform.example;"
                           "URL:https://nordform.example;;"},
        {"contact-vcard", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Osei;Ama;;;\r\nORG:Kente Works\r\nTITLE:Founder\r\n"
                          "TEL;TYPE=WORK:+233 30 555 0101\r\nEMAIL:ama@kente.example\r\n"
                          "ADR;TYPE=WORK:;;12 Ring Road;Accra;;00233;Ghana\r\nEND:VCARD\r\n"},
        // What the phone does after a confirmation, a web page, and a code of no known kind.
        {"mail", "mailto:info@demo.sarvik.example?subject=Stand%20B12"},
        {"call", "tel:+32 2 555 01 01"},
        {"text-message", "SMSTO:+3225550101:See you at stand B12"},
        {"web-page", "www.demo.sarvik.example"},
        {"unknown-place", "geo:50.8503,4.3517"},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: democodes <folder>\n");
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    int failed = 0;
    for (const Code& code : codes()) {
        std::string error;
        auto bitmap = device::encodeBarcode(code.text, device::BarcodeSymbology::QRCode, 320, 320, &error);
        if (!bitmap) {
            std::fprintf(stderr, "democodes: %s: %s\n", code.name, error.c_str());
            ++failed;
            continue;
        }
        const int width = 640, height = 480;
        std::vector<std::uint8_t> grey(std::size_t(width) * height, 250);
        int left = (width - bitmap->width) / 2, top = (height - bitmap->height) / 2;
        for (int y = 0; y < bitmap->height; ++y)
            for (int x = 0; x < bitmap->width; ++x)
                grey[std::size_t(top + y) * width + left + x] = bitmap->pixels[std::size_t(y) * bitmap->width + x];
        auto frame = device::CameraFrame::fromGrey(width, height, std::move(grey));
        std::string file = (folder / (std::string(code.name) + ".png")).string();
        if (!frame || !frame->image()->writePNG(file)) {
            std::fprintf(stderr, "democodes: cannot write %s\n", file.c_str());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
