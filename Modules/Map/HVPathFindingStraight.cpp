// The route search on straight steps only. Every step costs 1 and a turn adds 0.001 (1.001 times the step),
// so a route costs its length plus 0.001 a turn: the least-cost route is the shortest one with the fewest
// turns (exactly so while it has fewer than 1,000 turns; beyond that it stays the shortest with the fewest
// turns).
//
// First the routes along the straight lines between the ends: a free straight line is the one route of its
// cost. Where the rectangle between the ends is free, the two Ls along its sides tie, and the answer is the
// one the sorted search with the straight-line estimate takes: along the longer side first (on a square,
// across first unless the destination lies up and to the right).
//
// Then the routes that only ever step towards the destination: when one exists, the shortest routes are
// those, and one sweep of the rectangle between the ends gives every cell the fewest turns of such a route
// to it and the axes it can arrive along (the labels below).
//
// Otherwise A* on the cells with the Manhattan estimate, every cell reached once: its length from the start
// is final when it is first reached. Cells are taken in order of f (length plus estimate), and within one f
// in order of length, so every cell a cell can be reached from on a shortest route (its length less one, f
// the same or 2 less) is taken before it. Each cell carries the fewest turns of a shortest route to it and
// the axes such a route can arrive along; taking a cell offers that label to the neighbours one step further
// from the start, so a cell's label is final when it is taken, and the destination's when the destination
// is. The route is then walked back from the destination through neighbours one step nearer the start whose
// label accounts for the turns left.
//
// Only the best arrival axes are kept: leaving along another axis costs one turn more than the fewest, and
// arriving along it could never cost less. A step towards the destination keeps f, one away from it adds 2:
// the cells of one f come from the f before (in order of length, as that f was taken) and from the f itself
// (in order of length too), and are taken by merging the two.
#include "Modules/Map/HVPathFindingSearch.h"

#include <cstdlib>
#include <new>
#include <optional>

namespace {

// A cell's record: 0 while a free cell was never reached, kBlocked on a blocked one. A reached cell holds its
// fewest turns above its length modulo 4 (two bits: neighbours' lengths differ by exactly one, so that tells
// the cells one step further from the start from those one step nearer) above the axes a route with those
// turns can arrive along (bit 0 across, bit 1 down or up; both at the start, which any first step leaves
// without a turn). Records are 32 bits wide while the turns fit, 64 beyond.
constexpr int kLengthShift = 2, kTurnsShift = 4;
constexpr std::uint64_t kAxes = 3, kLengthBits = 3 << kLengthShift;
// Entries a queue starts with room for (it doubles when full).
constexpr std::size_t kQueueRoom = 4096;
template <typename Record> constexpr Record kBlocked = Record(~Record(0) & ~Record(kAxes));

template <typename Record> struct Label {
    static std::uint64_t turns(Record r) { return std::uint64_t(r >> kTurnsShift); }
    static std::uint64_t lengthMod4(Record r) { return std::uint64_t(r >> kLengthShift) & 3; }
    // The turns of a route that reaches the cell as its record says and leaves it along `axis`.
    static std::uint64_t turnsLeaving(Record r, int axis) { return turns(r) + (((r >> axis) & 1) ^ 1); }
    static Record of(std::uint64_t length, std::uint64_t turns, std::uint64_t axes) {
        return Record((turns << kTurnsShift) | ((length & 3) << kLengthShift) | axes);
    }
};

bool freeAt(const HVPathFindingSearch& search, std::int64_t x, std::int64_t y) {
    return x >= 0 && y >= 0 && std::uint64_t(x) < search.width && std::uint64_t(y) < search.height &&
           search.grid[std::uint64_t(y) * search.width + std::uint64_t(x)] == 0;
}

// Whether every cell from (x0, y0) to (x1, y1), on one row or one column, is free.
bool freeLine(const HVPathFindingSearch& search, std::int64_t x0, std::int64_t y0, std::int64_t x1,
              std::int64_t y1) {
    const std::int64_t dx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0, dy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
    for (std::int64_t x = x0, y = y0;; x += dx, y += dy) {
        if (!freeAt(search, x, y))
            return false;
        if (x == x1 && y == y1)
            return true;
    }
}

// The route with no turn, when its cells are free, or with the one turn ends on different rows and columns
// need, when the whole rectangle between them is free. With a blocked cell in the rectangle the search's
// choice between the Ls also hangs on the cells around them, so the searches below decide.
std::vector<gfx::Point> fewestTurnsAlongTheLines(const HVPathFindingSearch& search) {
    const std::int64_t sx = search.start.x, sy = search.start.y, dx = search.dest.x, dy = search.dest.y;
    if (sx == dx || sy == dy) {
        if (freeLine(search, sx, sy, dx, dy))
            return {{double(sx), double(sy)}, {double(dx), double(dy)}};
        return {};
    }
    // The two Ls first, then every row of the rectangle.
    if (!freeLine(search, sx, sy, dx, sy) || !freeLine(search, dx, sy, dx, dy) ||
        !freeLine(search, sx, sy, sx, dy) || !freeLine(search, sx, dy, dx, dy))
        return {};
    const std::uint64_t left = std::uint64_t(std::min(sx, dx)), right = std::uint64_t(std::max(sx, dx));
    for (std::uint64_t y = std::uint64_t(std::min(sy, dy)); y <= std::uint64_t(std::max(sy, dy)); ++y) {
        const std::uint8_t* row = search.grid + y * search.width;
        if (std::any_of(row + left, row + right + 1, [](std::uint8_t cell) { return cell != 0; }))
            return {};
    }
    const std::int64_t across = std::abs(dx - sx), down = std::abs(dy - sy);
    const bool acrossFirst = across != down ? across > down : !(dx > sx && dy < sy);
    const std::int64_t cx = acrossFirst ? dx : sx, cy = acrossFirst ? sy : dy;
    return {{double(sx), double(sy)}, {double(cx), double(cy)}, {double(dx), double(dy)}};
}

// When some route from the start only ever steps towards the destination, every shortest route does (it is
// as long as the Manhattan distance), so the least-cost route is the one of those with the fewest turns, and
// one sweep of the rectangle between the ends finds it: rows from the start's towards the destination's, in
// each the cells from the start's column towards the destination's. A cell's fewest turns arriving across
// come from the cell before it in its row, arriving down or up from the cell before it in its column; the
// column's are known for the whole row before the row's run along it. The route is walked back from the
// destination as the search below would: along the axis a route with the fewest turns arrives by, across
// where both do, keeping to it while the cell before allows it. Nothing when no such route exists (a row
// with no cell reached ends the sweep); the cancellation is asked before each row.
std::optional<HVPathFindingResult> fewestTurnsTowardsTheDestination(const HVPathFindingSearch& search) {
    const HVPathFindingCell start = search.start, dest = search.dest;
    const std::int64_t stepX = dest.x >= start.x ? 1 : -1, stepY = dest.y >= start.y ? 1 : -1;
    const std::uint64_t columns = std::uint64_t((dest.x - start.x) * stepX) + 1,
                        rows = std::uint64_t((dest.y - start.y) * stepY) + 1;
    // Turns fit below kUnreached, which stands for no route; blocked cells are raised to it without a branch.
    constexpr std::uint32_t kUnreached = std::uint32_t(1) << 30;
    if (columns + rows >= kUnreached)
        return std::nullopt;
    // Per cell of the rectangle, the axes a route with the fewest turns arrives by (bit 0 across, bit 1 down
    // or up; 0 unreached); per column, the fewest turns arriving each way in the row before and this one,
    // and kUnreached where the row's cell is blocked, else 0.
    auto axes = HVPathFindingAllocateZeroed<std::uint8_t>(columns * rows);
    if (!axes)
        throw std::bad_alloc();
    std::vector<std::uint32_t> across(columns, kUnreached), acrossBefore(columns, kUnreached),
        along(columns, kUnreached), blocked(columns);
    // A row is swept only from the first column reached in the row before (no cell before it can be reached
    // any more) up to the last (beyond it only a run across from it can reach), and then along that run.
    // Cells left out keep axes 0; those of `along` stay kUnreached, and those of `across` are never read.
    std::uint64_t from = 0, to = 1;
    // The start leaves along either axis without a turn, as though it had arrived by both.
    along[0] = across[0] = 0;
    axes[0] = 3;
    auto freeAt = [&](const std::uint8_t* row, std::uint64_t i) {
        return row[start.x + std::int64_t(i) * stepX] == 0;
    };
    for (std::uint64_t r = 0; r < rows; ++r) {
        if (search.cancellation())
            return HVPathFindingResult{HVPathFindingOutcome::Cancelled, {}};
        const std::uint8_t* row =
            search.grid + std::uint64_t(start.y + std::int64_t(r) * stepY) * search.width;
        std::uint8_t* out = axes.get() + r * columns;
        std::uint32_t last = 0; // across the start's row
        if (r > 0) {
            if (stepX > 0) {
                const std::uint8_t* cell = row + start.x;
                for (std::uint64_t i = from; i < to; ++i)
                    blocked[i] = cell[i] != 0 ? kUnreached : 0;
            } else {
                const std::uint8_t* cell = row + start.x;
                for (std::uint64_t i = from; i < to; ++i)
                    blocked[i] = *(cell - i) != 0 ? kUnreached : 0;
            }
            // Down or up from the row before: every column at once.
            for (std::uint64_t i = from; i < to; ++i)
                along[i] = std::max(std::min(along[i], acrossBefore[i] + 1), blocked[i]);
            // Across within the row, each cell from the one before it: the only run that cannot take the
            // row's cells at once, so it does nothing else. Nothing arrives across at the first.
            across[from] = last = kUnreached;
            for (std::uint64_t i = from + 1; i < to; ++i)
                across[i] = last = std::max(std::min(last, along[i - 1] + 1), blocked[i]);
            for (std::uint64_t i = from; i < to; ++i) {
                const std::uint32_t least = std::min(across[i], along[i]);
                const std::uint32_t open = least < kUnreached;
                out[i] = std::uint8_t(((across[i] == least) | ((along[i] == least) << 1)) & -open);
            }
        }
        // On across from the last column swept, however it was reached, while the cells are free.
        std::uint64_t end = to;
        last = std::min(last, along[to - 1] + 1);
        if (last < kUnreached)
            for (; end < columns && freeAt(row, end); ++end) {
                across[end] = last;
                out[end] = 1;
            }
        // The columns reached in this row.
        while (from < end && out[from] == 0)
            ++from;
        if (from == end)
            return std::nullopt;
        to = end;
        while (out[to - 1] == 0)
            --to;
        std::swap(across, acrossBefore);
    }
    const std::uint8_t destAxes = axes[columns * rows - 1];
    if (destAxes == 0)
        return std::nullopt;

    std::vector<gfx::Point> reversed{{double(dest.x), double(dest.y)}};
    std::uint64_t i = columns - 1, r = rows - 1;
    int axis = (destAxes & 1) ? 0 : 1, lastAxis = -1;
    while (i != 0 || r != 0) {
        if (lastAxis >= 0 && axis != lastAxis)
            reversed.push_back(
                {double(start.x + std::int64_t(i) * stepX), double(start.y + std::int64_t(r) * stepY)});
        lastAxis = axis;
        if (axis == 0)
            --i;
        else
            --r;
        if (!((axes[r * columns + i] >> axis) & 1))
            axis ^= 1;
    }
    reversed.push_back({double(start.x), double(start.y)});
    std::reverse(reversed.begin(), reversed.end());
    return HVPathFindingResult{HVPathFindingOutcome::Found, std::move(reversed)};
}

constexpr int kTileShift = HVPathFindingTiles::kTileShift;
constexpr std::uint64_t kInTile = HVPathFindingTiles::kInTile, kTileSide = kInTile + 1;

// The records of row y, and the one of column x in it.
template <typename Record>
Record* recordsOfRow(const HVPathFindingTiles& tiles, Record* records, std::uint64_t y) {
    return records + tiles.indexOf(0, y);
}
template <typename Record> Record& recordIn(const HVPathFindingTiles& tiles, Record* row, std::uint64_t x) {
    return row[((x >> kTileShift) << tiles.tileShift) | (x & kInTile)];
}

// Records x from `from` up to `to` of a row: 0 where `open(x)`, else kBlocked. A tile's eight records of a
// row lie side by side.
template <typename Record, typename Open>
void writeRow(const HVPathFindingTiles& tiles, Record* tileRow, std::uint64_t from, std::uint64_t to,
              Open&& open) {
    std::uint64_t x = from;
    for (; x < to && (x & kInTile) != 0; ++x)
        recordIn(tiles, tileRow, x) = open(x) ? Record(0) : kBlocked<Record>;
    for (; x + kTileSide <= to; x += kTileSide) {
        Record* out = &recordIn(tiles, tileRow, x);
        for (std::uint64_t i = 0; i < kTileSide; ++i)
            out[i] = open(x + i) ? Record(0) : kBlocked<Record>;
    }
    for (; x < to; ++x)
        recordIn(tiles, tileRow, x) = open(x) ? Record(0) : kBlocked<Record>;
}

// Every record of the grid: 0 on a free cell, kBlocked on a blocked one (those of a tile's padding are never
// read).
template <typename Record>
void writeRecords(const HVPathFindingSearch& search, const HVPathFindingTiles& tiles, Record* records) {
    for (std::uint64_t y = 0; y < search.height; ++y) {
        const std::uint8_t* row = search.grid + y * search.width;
        writeRow(tiles, recordsOfRow(tiles, records, y), 0, search.width,
                 [row](std::uint64_t x) { return row[x] == 0; });
    }
}

template <typename Record> HVPathFindingResult searchCells(const HVPathFindingSearch& search) {
    using L = Label<Record>;
    const std::uint64_t width = search.width, height = search.height;
    const HVPathFindingTiles tiles(width, height, 0);
    if (tiles.count == 0)
        return HVPathFindingOutOfMemory();
    std::unique_ptr<Record[]> records(new (std::nothrow) Record[tiles.count]);
    if (!records)
        return HVPathFindingOutOfMemory();
    writeRecords(search, tiles, records.get());

    const std::int64_t destX = search.dest.x, destY = search.dest.y;
    const std::int64_t startX = search.start.x, startY = search.start.y;
    const std::uint64_t udestX = std::uint64_t(destX), udestY = std::uint64_t(destY);
    const std::uint64_t tileStep = std::uint64_t(1) << tiles.tileShift,
                        rowStep = std::uint64_t(1) << (tiles.tileShift + tiles.rowShift);
    auto cellAt = [&](std::int64_t x, std::int64_t y) {
        return std::uint32_t(tiles.indexOf(std::uint64_t(x), std::uint64_t(y)));
    };
    auto inside = [&](std::int64_t x, std::int64_t y) {
        return x >= 0 && y >= 0 && std::uint64_t(x) < width && std::uint64_t(y) < height;
    };
    const std::uint32_t startCell = cellAt(startX, startY), destCell = cellAt(destX, destY);

    try {
        // The cells of one f in order of length, each entry its length above its cell: those reached from
        // the f before (`carried`, already in order) and those reached within it (`reached`, in order as they
        // come), merged as they are taken; `next` gathers those of the next f. Every cell is queued at most
        // once; each queue is written without a check, with room made before a cell's four neighbours: an
        // entry is stored past the end and counted only when it belongs (the next one may overwrite it),
        // which keeps an unpredictable branch out of the inner step. Sizes are locals, which stores to the
        // entries cannot alias.
        std::vector<std::uint64_t> queues[3];
        for (auto& queue : queues)
            queue.resize(kQueueRoom);
        std::vector<std::uint64_t>* carriedQueue = &queues[0];
        std::vector<std::uint64_t>* reachedQueue = &queues[1];
        std::vector<std::uint64_t>* nextQueue = &queues[2];
        std::uint64_t* carried = carriedQueue->data();
        std::uint64_t* reached = reachedQueue->data();
        std::uint64_t* next = nextQueue->data();
        std::size_t carriedSize = 0, carriedAt = 0, reachedSize = 0, reachedAt = 0, nextSize = 0;
        // Room for the four entries a cell can queue, and one written past them.
        // The entries of `reached` already taken are dropped first when they are half of it, so that it
        // keeps about the size of the front of the search.
        auto makeRoom = [](std::vector<std::uint64_t>& queue, std::uint64_t*& entries, std::size_t& size,
                           std::size_t* taken) {
            if (size + 5 <= queue.size())
                return;
            if (taken && *taken >= queue.size() / 2) {
                std::copy(entries + *taken, entries + size, entries);
                size -= *taken;
                *taken = 0;
            } else {
                queue.resize(queue.size() * 2);
                entries = queue.data();
            }
        };
        records[startCell] = L::of(0, 0, kAxes);
        carried[carriedSize++] = startCell;
        while (true) {
            std::uint64_t entry;
            if (reachedAt == reachedSize) {
                if (carriedAt == carriedSize) { // on to the next f
                    if (nextSize == 0)
                        return {HVPathFindingOutcome::NotFound, {}};
                    std::swap(carried, next);
                    std::swap(carriedQueue, nextQueue);
                    carriedSize = nextSize;
                    carriedAt = nextSize = reachedSize = reachedAt = 0;
                    continue;
                }
                entry = carried[carriedAt++];
            } else if (carriedAt != carriedSize && carried[carriedAt] <= reached[reachedAt]) {
                entry = carried[carriedAt++];
            } else {
                entry = reached[reachedAt++];
            }
            const std::uint32_t cell = std::uint32_t(entry);
            if (cell == destCell)
                break;
            if (search.cancellation())
                return {HVPathFindingOutcome::Cancelled, {}};
            makeRoom(*reachedQueue, reached, reachedSize, &reachedAt);
            makeRoom(*nextQueue, next, nextSize, nullptr);
            const Record record = records[cell];
            const std::uint64_t length = (entry >> 32) + 1; // the neighbours' one step on
            const Record lengthBits = Record((length & 3) << kLengthShift);
            const std::uint64_t x = tiles.xOf(cell), y = tiles.yOf(cell);
            // The neighbours' records, within the tile or across its edge: across, then down or up.
            struct Side {
                std::uint64_t neighbour;
                bool inside, closer;
            };
            const Side sides[4] = {
                {cell + ((x & kInTile) != kInTile ? 1 : tileStep - kInTile), x + 1 < width, x < udestX},
                {cell - ((x & kInTile) != 0 ? 1 : tileStep - kInTile), x > 0, x > udestX},
                {cell + ((y & kInTile) != kInTile ? kTileSide : rowStep - kTileSide * kInTile),
                 y + 1 < height, y < udestY},
                {cell - ((y & kInTile) != 0 ? kTileSide : rowStep - kTileSide * kInTile), y > 0, y > udestY},
            };
            // Each offers the label of the step, queued with the cells of this f when the step is closer to
            // the destination, else with those of the next. Without a branch on what the neighbour holds: a
            // cell never reached takes the label and is queued; one reached at the length of the step takes
            // the fewer turns, or both axes on a tie; any other (nearer the start, or blocked) is written
            // back as it was.
            for (int k = 0; k < 4; ++k) {
                const Side& side = sides[k];
                if (!side.inside)
                    continue;
                const int axis = k >> 1;
                const Record known = records[side.neighbour];
                const Record axisBit = Record(Record(1) << axis);
                const Record offered =
                    Record((L::turnsLeaving(record, axis) << kTurnsShift) | lengthBits | axisBit);
                const bool unreached = known == 0;
                const bool further = (known & kAxes) != 0 && (known & kLengthBits) == lengthBits;
                const bool fewer =
                    unreached || (further && (offered >> kTurnsShift) < (known >> kTurnsShift));
                const bool tie = further && (offered >> kTurnsShift) == (known >> kTurnsShift);
                records[side.neighbour] = fewer ? offered : Record(known | (tie ? axisBit : Record(0)));
                const std::uint64_t queued = (length << 32) | side.neighbour;
                reached[reachedSize] = queued;
                reachedSize += unreached && side.closer;
                next[nextSize] = queued;
                nextSize += unreached && !side.closer;
            }
        }

        // Back from the destination, arriving along an axis its record allows with the turns it holds: each
        // cell before is one step nearer the start, along that axis, and leaves along it with those turns.
        std::vector<gfx::Point> reversed{{double(destX), double(destY)}};
        std::int64_t x = destX, y = destY;
        Record record = records[destCell];
        int axis = (record & 1) ? 0 : 1;
        std::uint64_t turns = L::turns(record);
        int lastStep = -1;
        while (x != startX || y != startY) {
            const std::uint64_t nearer = (L::lengthMod4(record) + 3) & 3;
            int taken = -1;
            // Steps 1 and 3 run across (axis 0), 0 and 2 down or up (axis 1).
            for (int k = axis ^ 1; k < 4 && taken < 0; k += 2) {
                const std::int64_t px = x - kHVPathFindingSteps[k].dx, py = y - kHVPathFindingSteps[k].dy;
                if (!inside(px, py))
                    continue;
                const Record before = records[cellAt(px, py)];
                if (before != 0 && before != kBlocked<Record> && L::lengthMod4(before) == nearer &&
                    L::turnsLeaving(before, axis) == turns)
                    taken = k;
            }
            if (taken < 0) // the labels say one of the two exists
                return {HVPathFindingOutcome::NotFound, {}};
            if (lastStep >= 0 && taken != lastStep)
                reversed.push_back({double(x), double(y)});
            lastStep = taken;
            x -= kHVPathFindingSteps[taken].dx;
            y -= kHVPathFindingSteps[taken].dy;
            record = records[cellAt(x, y)];
            if (!((record >> axis) & 1)) {
                axis ^= 1;
                --turns;
            }
        }
        reversed.push_back({double(startX), double(startY)});
        std::reverse(reversed.begin(), reversed.end());
        return {HVPathFindingOutcome::Found, std::move(reversed)};
    } catch (const std::bad_alloc&) {
        return HVPathFindingOutOfMemory();
    }
}

} // namespace

HVPathFindingResult HVFindStraightPath(const HVPathFindingSearch& search) {
    std::vector<gfx::Point> lines = fewestTurnsAlongTheLines(search);
    if (!lines.empty())
        return {HVPathFindingOutcome::Found, std::move(lines)};
    try {
        if (std::optional<HVPathFindingResult> towards = fewestTurnsTowardsTheDestination(search))
            return std::move(*towards);
    } catch (const std::bad_alloc&) {
        return HVPathFindingOutOfMemory();
    }
    // A route's turns are fewer than its cells: in 32-bit records while they fit in the bits above the
    // length and the axes.
    if (search.width * search.height < (std::uint64_t(1) << (32 - kTurnsShift)))
        return searchCells<std::uint32_t>(search);
    return searchCells<std::uint64_t>(search);
}
