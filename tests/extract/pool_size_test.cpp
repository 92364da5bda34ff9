// pool_size_test.cpp -- the pool's size for the work of a run: capped by the members, none for
// little work unless the run asked for workers, the full count while the directory goes on.
#include "extract/pool_size.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PoolSize, WorkersForTheWork) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    struct Case {
        const char* what;
        int requested, workers;
        RunWork run;
        int count;
    };
    const Case cases[] = {
        {"one small file", 0, 8, {1, 1000, true}, 0},
        {"many files, little work", 0, 8, {60, kPoolMinimumWork - 1, true}, 0},
        {"just enough work", 0, 8, {60, kPoolMinimumWork, true}, 8},
        {"fewer members than workers", 0, 8, {3, 30 * kMiB, true}, 3},
        {"one large file", 0, 8, {1, 500 * kMiB, true}, 1},
        {"nothing selected", 0, 8, {0, 0, true}, 0},
        {"the directory goes on", 0, 8, {64, 1000, false}, 8},
        {"asked for: little work still runs workers", 4, 4, {6, 1000, true}, 4},
        {"asked for: no more than the members", 16, 16, {5, 1000, true}, 5},
        {"asked for one", 1, 1, {100, 100 * kMiB, true}, 1},
        {"one processor", 0, 1, {100, 100 * kMiB, true}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PoolWorkersFor(c.requested, c.workers, c.run), c.count);
    }
}

}  // namespace
