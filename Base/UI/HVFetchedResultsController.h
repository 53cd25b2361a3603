// Fetched results whose section index titles have a chosen length, folded by `standardize`.
#pragma once

#include "Platform/Store/FetchedResultsController.h"

#include <cstdint>
#include <limits>

class HVFetchedResultsController : public store::FetchedResultsController {
public:
    using store::FetchedResultsController::FetchedResultsController;

    // 0: the default title (the first character); the largest value: the whole name; N > 0: the first N
    // characters; N < 0: the last -N characters; a name shorter than that: the whole name. Set it before
    // the fetch: titles are made when the sections are.
    std::int64_t numberOfCharForSectionIndexTitle() const { return numberOfChar_; }
    void setNumberOfCharForSectionIndexTitle(std::int64_t count) { numberOfChar_ = count; }

    std::string sectionIndexTitleForSectionName(const std::string& name) const override;

private:
    std::int64_t numberOfChar_ = 0;
};
