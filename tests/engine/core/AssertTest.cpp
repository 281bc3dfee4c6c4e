// Internal checks stop the run in debug and sanitizer builds and cost nothing in release.
#include <gtest/gtest.h>

#include "engine/core/Assert.h"

namespace {

TEST(InternalChecks, AFailedCheckStopsWithItsConditionInCheckingBuilds) {
    int evaluated = 0;
    QM_ASSERT(++evaluated == 1, "holds");
#if QM_ASSERTIONS_ON
    EXPECT_EQ(evaluated, 1);
    EXPECT_DEATH(QM_ASSERT(evaluated == 2, "the count"), "internal check failed: evaluated == 2 \\(the count\\)");
#else
    EXPECT_EQ(evaluated, 0) << "release builds do not evaluate the condition";
#endif
}

}  // namespace
