// wake_policy_test.cpp -- the pool's thread counts: the workers of a run, the workers woken for
// the members queued, and the decrypting helpers beside them.
#include "extract/wake_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WakePolicy, WorkersWokenForQueuedMembers) {
    struct Case {
        uint32_t sleeping, waking, queued, batch;
        uint32_t woken;
    };
    const Case cases[] = {
        {4, 0, 0, kWakeBatch, 0},   // nothing queued
        {4, 0, 7, kWakeBatch, 0},   // less than a batch: the main thread goes on preparing
        {4, 0, 8, kWakeBatch, 1},   // a full batch wakes one worker
        {4, 0, 15, kWakeBatch, 1},  //
        {4, 0, 16, kWakeBatch, 2},  // one for each batch
        {4, 1, 16, kWakeBatch, 1},  // a worker on its way counts
        {4, 2, 16, kWakeBatch, 0},  //
        {4, 3, 16, kWakeBatch, 0},  // more on their way than batches: none
        {4, 0, 80, kWakeBatch, 4},  // no more than are asleep
        {0, 0, 80, kWakeBatch, 0},  // every worker awake
        {3, 0, 1, 1, 1},            // before a wait, one for every queued member
        {3, 0, 5, 1, 3},            //
        {3, 2, 3, 1, 1},            //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sleeping) + " asleep, " + std::to_string(c.waking) +
                     " waking, " + std::to_string(c.queued) + " queued, batch " +
                     std::to_string(c.batch));
        EXPECT_EQ(WorkersToWake(c.sleeping, c.waking, c.queued, c.batch), c.woken);
    }
}

TEST(WakePolicy, WorkerAndHelperCounts) {
    struct Workers {
        int requested, processors, count;
    };
    const Workers workers[] = {{0, 1, 1},   {0, 4, 4},   {0, 8, 8},   {0, 32, kMaxWorkers},
                               {1, 32, 1},  {12, 2, 12}, {64, 2, 64}, {65, 2, 64},
                               {200, 2, 64}};
    for (const Workers& w : workers) {
        SCOPED_TRACE(std::to_string(w.requested) + " of " + std::to_string(w.processors));
        EXPECT_EQ(WorkerCountFor(w.requested, w.processors), w.count);
    }
    struct Helpers {
        int processors, workers;
        bool split;
        int count;
    };
    const Helpers helpers[] = {
        {16, 8, false, 7},  // the processors left idle
        {16, 4, false, 4},  // no more than the workers
        {9, 8, false, 0},   // the main thread takes the last one
        {4, 8, false, 0},   // more workers than processors
        {64, 32, false, kMaxHelpers},
        {16, 4, true, 0},  // a split archive's data go with the records
    };
    for (const Helpers& h : helpers) {
        SCOPED_TRACE(std::to_string(h.workers) + " workers on " + std::to_string(h.processors));
        EXPECT_EQ(HelperCountFor(h.processors, h.workers, h.split), h.count);
    }
    EXPECT_EQ(HelperLookahead(0), 0u);
    EXPECT_EQ(HelperLookahead(3), 6u);
}

}  // namespace
