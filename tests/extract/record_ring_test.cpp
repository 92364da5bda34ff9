// record_ring_test.cpp -- the order of the pool's member records: retirement in member order
// whatever order the members finish in, a full ring and an empty one, and the ring's size.
#include "extract/record_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Members opened while the ring has room, finished in the order given, and retired as the
// pool retires them: the oldest, once it is done. Returns the members in the order retired,
// and checks that each slot holds its own member while it is in the ring.
std::vector<uint64_t> RunRing(uint64_t size, uint64_t members,
                              const std::vector<uint64_t>& finishOrder) {
    RecordRing ring = {size, 0, 0};
    std::vector<int64_t> slotHolds(size, -1);
    std::vector<bool> done(members, false);
    std::vector<uint64_t> retired;
    uint64_t opened = 0;
    for (uint64_t finished : finishOrder) {
        while (opened < members && !RingFull(ring)) {
            const uint64_t slot = OpenRingSlot(ring);
            EXPECT_EQ(slotHolds[slot], -1) << "slot " << slot << " still taken";
            slotHolds[slot] = static_cast<int64_t>(opened++);
        }
        EXPECT_LT(finished, opened) << "member " << finished << " finished before it was opened";
        done[finished] = true;
        while (!RingEmpty(ring) && done[ring.head]) {
            const uint64_t slot = OldestRingSlot(ring);
            retired.push_back(static_cast<uint64_t>(slotHolds[slot]));
            slotHolds[slot] = -1;
            RetireOldestSlot(ring);
        }
    }
    EXPECT_TRUE(RingEmpty(ring));
    return retired;
}

TEST(RecordRing, RetiredInMemberOrder) {
    struct Case {
        const char* what;
        uint64_t size, members;
        std::vector<uint64_t> finishOrder;
    };
    const Case cases[] = {
        {"in order", 4, 6, {0, 1, 2, 3, 4, 5}},
        {"the oldest last", 4, 4, {3, 2, 1, 0}},
        {"out of order", 4, 8, {1, 0, 3, 2, 5, 6, 4, 7}},
        {"round the ring twice", 3, 7, {2, 1, 0, 4, 5, 3, 6}},
        {"one slot", 1, 3, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint64_t> inOrder;
        for (uint64_t i = 0; i < c.members; ++i) inOrder.push_back(i);
        EXPECT_EQ(RunRing(c.size, c.members, c.finishOrder), inOrder);
    }
}

TEST(RecordRing, FullAndEmpty) {
    RecordRing ring = {3, 0, 0};
    EXPECT_TRUE(RingEmpty(ring));
    EXPECT_FALSE(RingFull(ring));
    EXPECT_EQ(OpenRingSlot(ring), 0u);
    EXPECT_FALSE(RingEmpty(ring));
    EXPECT_EQ(OpenRingSlot(ring), 1u);
    EXPECT_EQ(OpenRingSlot(ring), 2u);
    EXPECT_TRUE(RingFull(ring));
    EXPECT_EQ(OldestRingSlot(ring), 0u);
    RetireOldestSlot(ring);
    EXPECT_FALSE(RingFull(ring));
    EXPECT_EQ(OldestRingSlot(ring), 1u);
    EXPECT_EQ(OpenRingSlot(ring), 0u);  // the retired member's slot comes round again
    EXPECT_TRUE(RingFull(ring));
    DropRingMembers(ring);
    EXPECT_TRUE(RingEmpty(ring));
    EXPECT_FALSE(RingFull(ring));
    EXPECT_EQ(OpenRingSlot(ring), 1u);  // member 4 of the pass
}

TEST(RecordRing, SizeForWorkers) {
    struct Case {
        int workers;
        uint64_t size;
    };
    const Case cases[] = {{2, 1024}, {4, 2048}, {7, 3584}, {8, 4096}, {9, 4096}, {64, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers");
        EXPECT_EQ(RingSizeFor(c.workers), c.size);
    }
}

}  // namespace
