/*
 * Converts text between UTF-8 and UTF-16 and keeps a UTF-16 string together with runs of
 * attributes. A run stores only its end, and its start is the end of the run before, so the runs
 * must stay sorted, without gaps, with the last one ending at the text's length. Positions and
 * ranges count UTF-16 units, not characters. Edits split the runs at the edges of a range, change
 * whole runs, then merge equal neighbours again; lookups find their run by binary search. Equality
 * relies on that merged form.
 */
#include "Platform/Graphics/AttributedString.h"

#include <algorithm>

namespace gfx {

// The lead byte gives the first bits and the number of continuation bytes, each of which adds six
// more bits. Malformed input does not fail: U+FFFD takes its place in the result.
std::u16string toUTF16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xe0) == 0xc0) {
            cp = c & 0x1f;
            extra = 1;
        } else if ((c & 0xf0) == 0xe0) {
            cp = c & 0x0f;
            extra = 2;
        } else if ((c & 0xf8) == 0xf0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out.push_back(0xfffd);
            ++i;
            continue;
        }
        // The sequence needs bytes up to i + extra, so this test must come before the loop that
        // reads them.
        if (i + extra >= s.size()) {
            out.push_back(0xfffd);
            break;
        }
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Only the lead byte is skipped, so the bytes after it are read afresh: e2 41 42 gives
        // U+FFFD, then A and B. Surrogate values are refused because in UTF-16 they would pass for
        // halves of a pair.
        if (!valid || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
            out.push_back(0xfffd);
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            // Code points past 0xffff take two units of ten bits each. U+1F600 leaves 0xf600,
            // whose upper bits 0x3d give 0xd83d and whose lower bits 0x200 give 0xde00.
            cp -= 0x10000;
            out.push_back(char16_t(0xd800 + (cp >> 10)));
            out.push_back(char16_t(0xdc00 + (cp & 0x3ff)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

std::string toUTF8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // Joins a high and a low surrogate: 0xd83d, 0xde00 gives 0x10000 + 0xf400 + 0x200 =
        // 0x1f600. A half without its partner becomes U+FFFD below, since UTF-8 has no form for
        // it.
        if (cp >= 0xd800 && cp <= 0xdbff && i + 1 < s.size() && s[i + 1] >= 0xdc00 && s[i + 1] <= 0xdfff) {
            cp = 0x10000 + ((cp - 0xd800) << 10) + (s[i + 1] - 0xdc00);
            ++i;
        } else if (cp >= 0xd800 && cp <= 0xdfff) {
            cp = 0xfffd;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xc0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xe0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(char(0x80 | (cp & 0x3f)));
        } else {
            out.push_back(char(0xf0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3f)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(char(0x80 | (cp & 0x3f)));
        }
    }
    return out;
}

namespace {
// attributesAt returns a reference, so the answer for a position past the end must be an object
// that outlives the call.
const Attributes kNoAttributes;
}

// Empty text gets no run at all, so the attributes given with it are not kept.
AttributedString::AttributedString(std::string_view utf8, const Attributes& attributes)
    : text_(toUTF16(utf8)) {
    if (!text_.empty())
        runs_.push_back({text_.size(), attributes});
}

// The attachment occupies exactly one unit of text, and replaces any attachment already among the
// given attributes.
AttributedString AttributedString::attachment(std::shared_ptr<TextAttachment> attachment,
                                              const Attributes& attributes) {
    AttributedString s;
    s.text_ = std::u16string(1, AttachmentCharacter);
    Attributes a = attributes;
    a[attr::Attachment] = std::move(attachment);
    s.runs_.push_back({1, a});
    return s;
}

std::string AttributedString::string() const {
    return toUTF8(text_);
}

// Finds the first run whose end lies past index. With runs ending at 3 and 7, index 2 gives 0,
// index 3 gives 1, and index 7 gives 2, which equals runs_.size() and means past the end.
std::size_t AttributedString::runIndexAt(std::size_t index) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                               [](std::size_t i, const Run& r) { return i < r.end; });
    return std::size_t(it - runs_.begin());
}

const Attributes& AttributedString::attributesAt(std::size_t index, Range* effectiveRange) const {
    std::size_t r = runIndexAt(index);
    if (r >= runs_.size()) {
        if (effectiveRange)
            *effectiveRange = {text_.size(), 0};
        return kNoAttributes;
    }
    if (effectiveRange) {
        std::size_t start = r == 0 ? 0 : runs_[r - 1].end;
        *effectiveRange = {start, runs_[r].end - start};
    }
    // This refers into runs_, so it holds only until the next edit; copy it if the string is about
    // to change.
    return runs_[r].attributes;
}

static AttributeValue valueIn(const Attributes& a, const std::string& name) {
    auto it = a.find(name);
    return it == a.end() ? AttributeValue{} : it->second;
}

AttributeValue AttributedString::attributeAt(const std::string& name, std::size_t index,
                                             Range* effective) const {
    return attributeAt(name, index, effective, {0, text_.size()});
}

// Widens from the run at index over neighbours that have the same value for this one name, even
// where their other attributes differ. A missing attribute compares as an empty value, so a
// stretch without it is found too.
AttributeValue AttributedString::attributeAt(const std::string& name, std::size_t index, Range* longest,
                                             Range limit) const {
    std::size_t r = runIndexAt(index);
    if (r >= runs_.size()) {
        if (longest)
            *longest = {text_.size(), 0};
        return {};
    }
    AttributeValue value = valueIn(runs_[r].attributes, name);
    if (longest) {
        std::size_t first = r, last = r;
        while (first > 0 && valueIn(runs_[first - 1].attributes, name) == value &&
               runs_[first - 1].end > limit.location)
            --first;
        while (last + 1 < runs_.size() && valueIn(runs_[last + 1].attributes, name) == value &&
               runs_[last].end < limit.end())
            ++last;
        std::size_t start = first == 0 ? 0 : runs_[first - 1].end;
        start = std::max(start, limit.location);
        // index itself is not held to limit, so the two clipped ends may cross; the length is then
        // zero instead of wrapping round.
        std::size_t end = std::min(runs_[last].end, limit.end());
        *longest = {start, end > start ? end - start : 0};
    }
    return value;
}

// Makes index a boundary between runs without changing what any character carries. The new run
// ends at index and the old one, keeping its end, becomes the remainder. Both ends of the text are
// boundaries already.
void AttributedString::splitAt(std::size_t index) {
    if (index == 0 || index >= text_.size())
        return;
    std::size_t r = runIndexAt(index);
    if (r >= runs_.size())
        return;
    std::size_t start = r == 0 ? 0 : runs_[r - 1].end;
    if (start == index)
        return;
    Run before{index, runs_[r].attributes};
    runs_.insert(runs_.begin() + std::ptrdiff_t(r), before);
}

// Restores the merged form after an edit: drops empty runs and joins neighbours with equal
// attributes.
void AttributedString::coalesce() {
    std::vector<Run> merged;
    std::size_t start = 0;
    for (Run& run : runs_) {
        if (run.end == start)
            continue; // empty
        if (!merged.empty() && merged.back().attributes == run.attributes)
            merged.back().end = run.end;
        else
            merged.push_back(std::move(run));
        // Read from merged, since run may just have been moved from.
        start = merged.back().end;
    }
    runs_ = std::move(merged);
}

void AttributedString::setAttributes(const Attributes& attributes, Range range) {
    // Clips without letting the subtraction go below zero: in a text of 10, location 8 with length
    // 5 leaves 2, and location 12 leaves 0.
    range.length = std::min(range.length, text_.size() - std::min(range.location, text_.size()));
    if (range.length == 0)
        return;
    // After both splits no run straddles an edge of the range, so the loop can treat each run as
    // wholly inside or wholly outside.
    splitAt(range.location);
    splitAt(range.end());
    std::size_t start = 0;
    for (Run& run : runs_) {
        if (start >= range.location && run.end <= range.end())
            run.attributes = attributes;
        start = run.end;
    }
    coalesce();
}

// Overwrites attributes of the same name and keeps the others, where setAttributes replaces the
// whole set.
void AttributedString::addAttributes(const Attributes& attributes, Range range) {
    range.length = std::min(range.length, text_.size() - std::min(range.location, text_.size()));
    if (range.length == 0)
        return;
    splitAt(range.location);
    splitAt(range.end());
    std::size_t start = 0;
    for (Run& run : runs_) {
        if (start >= range.location && run.end <= range.end())
            for (const auto& [k, v] : attributes)
                run.attributes[k] = v;
        start = run.end;
    }
    coalesce();
}

void AttributedString::addAttribute(const std::string& name, const AttributeValue& value, Range range) {
    addAttributes({{name, value}}, range);
}

void AttributedString::removeAttribute(const std::string& name, Range range) {
    range.length = std::min(range.length, text_.size() - std::min(range.location, text_.size()));
    if (range.length == 0)
        return;
    splitAt(range.location);
    splitAt(range.end());
    std::size_t start = 0;
    for (Run& run : runs_) {
        if (start >= range.location && run.end <= range.end())
            run.attributes.erase(name);
        start = run.end;
    }
    // Runs that differed only in the removed attribute are equal now and become one.
    coalesce();
}

void AttributedString::replaceCharacters(Range range, std::string_view utf8) {
    // New text takes the attributes of the first replaced character, or of the one before.
    std::size_t at = std::min(range.location, text_.size());
    // A copy, because the replacement below rearranges the runs it came from. In an empty string
    // there is nothing to inherit, so the new text gets none.
    Attributes attributes;
    if (!text_.empty())
        attributes = attributesAt(at < text_.size() && range.length > 0 ? at : (at > 0 ? at - 1 : 0));
    replaceCharacters(range, AttributedString(utf8, attributes));
}

void AttributedString::appendRuns(const AttributedString& text) {
    // The runs of both sides are already merged; only the seam and empty runs need care.
    std::size_t at = text_.size();
    text_ += text.text_;
    std::size_t start = 0;
    for (const Run& run : text.runs_) {
        if (run.end == start)
            continue;
        start = run.end;
        if (!runs_.empty() && runs_.back().attributes == run.attributes)
            runs_.back().end = run.end + at;
        else
            runs_.push_back({run.end + at, run.attributes});
    }
}

void AttributedString::replaceCharacters(Range range, const AttributedString& text) {
    std::size_t at = std::min(range.location, text_.size());
    std::size_t end = std::min(range.end(), text_.size());
    // Appending touches only the seam, so building a long string piece by piece does not rebuild
    // all its runs each time. Appending a string to itself goes through a copy, as appendRuns
    // would otherwise walk the list it is extending.
    if (at == text_.size()) {
        if (&text == this)
            return appendRuns(AttributedString(text));
        return appendRuns(text);
    }
    splitAt(at);
    splitAt(end);
    std::vector<Run> runs;
    std::size_t start = 0;
    std::size_t inserted = text.length();
    // Signed, since the text may shrink: replacing 5 units by 2 gives -3, and a run that ended at
    // 10 then ends at 7.
    long shift = long(inserted) - long(end - at);
    bool placed = false;
    auto place = [&] {
        for (const Run& r : text.runs_)
            runs.push_back({r.end + at, r.attributes});
        placed = true;
    };
    // Runs up to at stay, runs from end on are shifted, and those between are dropped. The new
    // runs go in just before the first shifted one, or after the loop when the replaced part
    // reached the end of the text.
    for (Run& run : runs_) {
        if (run.end <= at) {
            runs.push_back(std::move(run));
        } else if (start >= end) {
            if (!placed)
                place();
            runs.push_back({std::size_t(long(run.end) + shift), std::move(run.attributes)});
        }
        start = run.end;
    }
    if (!placed)
        place();
    text_.replace(at, end - at, text.text_);
    runs_ = std::move(runs);
    coalesce();
}

void AttributedString::insert(const AttributedString& text, std::size_t at) {
    replaceCharacters({at, 0}, text);
}
void AttributedString::append(const AttributedString& text) {
    replaceCharacters({text_.size(), 0}, text);
}
void AttributedString::deleteCharacters(Range range) {
    replaceCharacters(range, AttributedString());
}

// Run ends are counted from the new start. Neighbouring runs already differ in the source, so
// nothing needs merging.
AttributedString AttributedString::substring(Range range) const {
    AttributedString s;
    std::size_t at = std::min(range.location, text_.size());
    std::size_t end = std::min(range.end(), text_.size());
    s.text_ = text_.substr(at, end - at);
    enumerateRuns({at, end - at}, [&](const Attributes& a, Range r) {
        s.runs_.push_back({r.end() - at, a});
    });
    return s;
}

// The visitor must not edit this string: that would invalidate the iterator and the attributes it
// is being shown.
void AttributedString::enumerateRuns(Range range,
                                     const std::function<void(const Attributes&, Range)>& visit) const {
    std::size_t end = std::min(range.end(), text_.size());
    // The runs are in order of their ends: start at the first that ends past the range's start, so that a
    // long text's paragraphs or lines, visited one after another, cost what they hold.
    auto first = std::upper_bound(runs_.begin(), runs_.end(), range.location,
                                  [](std::size_t location, const Run& run) { return location < run.end; });
    std::size_t start = first == runs_.begin() ? 0 : std::prev(first)->end;
    for (auto run = first; run != runs_.end(); ++run) {
        std::size_t a = std::max(start, range.location), b = std::min(run->end, end);
        if (a < b)
            visit(run->attributes, {a, b - a});
        start = run->end;
        if (start >= end)
            break;
    }
}

// Holds each stretch back until the value changes, so runs that differ only in other attributes
// arrive as one. Stretches without the attribute are visited with an empty value, and the last one
// is delivered after the loop.
void AttributedString::enumerateAttribute(
    const std::string& name, Range range,
    const std::function<void(const AttributeValue&, Range)>& visit) const {
    AttributeValue current;
    Range pending{range.location, 0};
    bool have = false;
    enumerateRuns(range, [&](const Attributes& a, Range r) {
        AttributeValue v = valueIn(a, name);
        if (have && v == current) {
            pending.length += r.length;
            return;
        }
        if (have)
            visit(current, pending);
        current = v;
        pending = r;
        have = true;
    });
    if (have)
        visit(current, pending);
}

// Comparing run by run is enough because equal neighbours are always merged, so the same text with
// the same attributes has the same runs.
bool AttributedString::operator==(const AttributedString& other) const {
    if (text_ != other.text_ || runs_.size() != other.runs_.size())
        return false;
    for (std::size_t i = 0; i < runs_.size(); ++i)
        if (runs_[i].end != other.runs_[i].end || runs_[i].attributes != other.runs_[i].attributes)
            return false;
    return true;
}

} // namespace gfx
