#include "StoreFixture.h"

#include "Platform/Store/Predicate.h"

#include <gtest/gtest.h>

using store::Any;
using store::Predicate;

TEST(StorePredicate, ParsesPlaceholder) {
    auto p = Predicate::format("id == %@", 12);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->evaluate(Any(fnd::Value::dictionary({{"id", "12"}}))));
}
