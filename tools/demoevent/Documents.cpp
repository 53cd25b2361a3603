/*
 * Draws a small set of one-page PDF files with cairo and gives the rule that maps an owner's
 * number to one of them. The writer names its files through the same function that callers use for
 * their links, so the two agree as long as the kind asked for is in the table below.
 */
#include "tools/demoevent/Documents.h"

#include <cairo-pdf.h>
#include <cairo.h>

namespace demoevent {

namespace {

// Used both to wrap owners' numbers and to bound the writing loop, so a change here keeps names
// and files in step.
constexpr int documentsOfAKind = 3;

struct Kind {
    const char* name;
    const char* title;
    const char* line;
};

const Kind kinds[] = {
    {"brochure", "Brochure", "What we make, and for whom."},
    {"prices", "Price list", "Prices for visitors of the fair, valid during the three days."},
    {"sheet", "Data sheet", "Dimensions, power and what comes in the box."},
    {"slides", "Slides", "The talk's slides, as shown on stage."},
    {"talk", "Talk", "The session's slides and its references."},
    {"summary", "Summary", "What the session said, in one page."},
    {"guide", "Visitor's guide", "The halls, the programme and the services of the fair."},
};

// An A5 page: the title, the document's line and its number, in the fair's colours.
bool writeDocument(const std::filesystem::path& file, const Kind& kind, int number) {
    // Sizes are in points, with y growing downwards from the top. A failed creation still returns
    // a surface, in an error state, on which the drawing calls do nothing, so one check at the end
    // is enough.
    auto* surface = cairo_pdf_surface_create(file.c_str(), 420, 595);
    // A fixed date: the documents are committed and must come out the same on every run.
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "2026-06-01T09:00:00+02:00");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, kind.title);
    auto* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.11, 0.23, 0.36);
    cairo_rectangle(cr, 0, 0, 420, 90);
    cairo_fill(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 26);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 30, 56);
    const std::string title = std::string(kind.title) + " " + std::to_string(number);
    cairo_show_text(cr, title.c_str());
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13);
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.12);
    cairo_move_to(cr, 30, 130);
    cairo_show_text(cr, kind.line);
    cairo_move_to(cr, 30, 560);
    cairo_show_text(cr, "Sarvik Makers Fair, Lyon, 9-11 June 2026");
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Finishing writes out the rest of the file, so the status is read after it, to catch late
    // write errors, and before the surface is destroyed.
    cairo_surface_finish(surface);
    const bool written = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

} // namespace

// Owners 1, 2 and 3 get their own number, then it starts again: 4 gives 1 and 5 gives 2. An owner
// of 0 would give a number that is not written.
std::string documentName(const std::string& kind, int owner) {
    return kind + std::to_string(1 + (owner - 1) % documentsOfAKind) + ".pdf";
}

// Stops at the first failure and leaves the files already written. The folder must exist, as cairo
// creates none.
bool writeDocuments(const std::filesystem::path& folder) {
    for (const auto& kind : kinds)
        for (int number = 1; number <= documentsOfAKind; ++number)
            if (!writeDocument(folder / documentName(kind.name, number), kind, number))
                return false;
    return true;
}

} // namespace demoevent
