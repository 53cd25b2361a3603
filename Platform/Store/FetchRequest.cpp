#include "Platform/Store/FetchRequest.h"

namespace store {

int SortDescriptor::compare(const Any& a, const Any& b) const {
    switch (comparison_) {
    case Comparison::Plain:
        return compareAny(a, b);
    case Comparison::CaseInsensitive:
        return compareAnyCaseInsensitive(a, b);
    case Comparison::Custom:
        return comparator_ ? comparator_(a, b) : 0;
    }
    return 0;
}

std::string SortDescriptor::description() const {
    std::string s = keyPath_ + (ascending_ ? " ASC" : " DESC");
    if (comparison_ == Comparison::CaseInsensitive)
        s += " ci";
    else if (comparison_ == Comparison::Custom)
        s += " custom";
    return s;
}

} // namespace store
