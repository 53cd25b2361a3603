/*
 * Reads a folder into a sorted, capped list of paths, and turns such a list into picture buttons
 * inside a new scroll view. The two functions share no state; the caller's tileFor supplies each
 * picture, caption and action. Positions are worked out once, from the width of the screen's view
 * at the call, so that view needs its size beforehand.
 */
#include "Platform/UI/MediaLibraryGrid.h"

#include "Platform/Graphics/ImageOps.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/ViewController.h"

#include <algorithm>
#include <cmath>

namespace ui {

std::vector<std::filesystem::path> mediaFilesIn(const std::string& folder,
                                                std::initializer_list<std::string_view> extensions,
                                                std::size_t most) {
    std::vector<std::filesystem::path> files;
    // With an error code, a folder that cannot be opened yields an end iterator instead of an
    // exception, so the loop body never runs.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error))
            continue;
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            files.push_back(entry.path());
    }
    // Directory iteration has no set order, so sorting before the cut decides which files are
    // kept.
    std::sort(files.begin(), files.end());
    if (files.size() > most)
        files.resize(most);
    return files;
}

void fillMediaGrid(ViewController& screen, const std::vector<std::filesystem::path>& files,
                   const MediaGridStyle& style,
                   const std::function<std::optional<MediaGridTile>(const std::filesystem::path&)>& tileFor) {
    auto root = screen.view();
    auto grid = std::make_shared<ScrollView>(root->bounds());
    grid->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    root->addSubview(grid);
    double width = root->bounds().width();
    // A row of n tiles needs n * (tile + gap) + gap points: a width of 320 with tile 75 and gap 4
    // gives 316 / 79 = 4 columns. The minimum of one keeps the divisions by columns valid in a
    // narrow view.
    auto columns = std::size_t(std::max(1, int((width - style.gap) / (style.tile + style.gap))));
    double top = 64 + style.gap, step = style.tile + style.caption + style.gap;
    std::size_t placed = 0;
    for (const auto& file : files) {
        auto tile = tileFor(file);
        if (!tile || !tile->picture)
            continue;
        // The index counts tiles placed, not files seen. With 4 columns, index 5 is column 1 of
        // row 1, so x is 4 + 79 = 83.
        double x = style.gap + double(placed % columns) * (style.tile + style.gap);
        double y = top + double(placed / columns) * step;
        auto button = Button::make(ButtonType::Custom);
        button->setImage(gfx::resizedToFill(tile->picture, {style.tile, style.tile}));
        button->setFrame({x, y, style.tile, style.tile});
        button->setAccessibilityLabel(file.filename().string());
        button->addTarget(&screen, [action = std::move(tile->action)](Control&) {
            if (action)
                action();
        }, ControlEventTouchUpInside);
        grid->addSubview(button);
        if (style.caption > 0) {
            auto caption = std::make_shared<Label>(Rect{x, y + style.tile, style.tile, style.caption});
            caption->setText(tile->caption);
            caption->setFont(gfx::Font::system(11));
            caption->setTextAlignment(gfx::TextAlignment::Center);
            grid->addSubview(caption);
        }
        ++placed;
    }
    if (placed == 0) {
        auto empty = std::make_shared<Label>(Rect{0, 100, width, 30});
        empty->setText(style.emptyText);
        empty->setTextAlignment(gfx::TextAlignment::Center);
        empty->setTextColor(Color::grey(0.5));
        grid->addSubview(empty);
    }
    // A part-filled last row counts as a whole one: 5 tiles in 4 columns need 2 rows.
    grid->setContentSize({width, top + std::ceil(double(placed) / double(columns)) * step});
}

} // namespace ui
