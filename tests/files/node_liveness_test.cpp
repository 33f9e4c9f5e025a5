// The liveness file's record: golden bytes, and what a damaged one reads as.
#include "files/node_liveness.h"

#include <gtest/gtest.h>

namespace mx {
namespace {

TEST(LivenessRecord, GoldenBytesBesideTheLocks) {
    LivenessRecord r;
    r.State = VisitState::InChat;
    r.SavedBoardStatus = 3;
    r.SavedPageState = 0;
    r.SavedBoardActivity = 2;
    r.BoardSaved = true;
    // Bytes 0 and 1 are the alive and clearing locks' bytes: always written 0.
    const LivenessBytes want = {0, 0, 2, 3, 0, 2, 1, 0};
    EXPECT_EQ(want, Encode(r));
    const LivenessRecord back = DecodeLiveness(want);
    EXPECT_EQ(VisitState::InChat, back.State);
    EXPECT_EQ(3, back.SavedBoardStatus);
    EXPECT_EQ(2, back.SavedBoardActivity);
    EXPECT_TRUE(back.BoardSaved);
    EXPECT_EQ(16, LivenessOffset(3));
}

TEST(LivenessRecord, ADamagedRecordClaimsNothing) {
    const LivenessRecord r = DecodeLiveness({0, 0, 9, 1, 2, 3, 7, 0});
    EXPECT_EQ(VisitState::None, r.State);  // an unknown state is none
    EXPECT_FALSE(r.BoardSaved);            // only 1 says the board bytes were saved
}

}  // namespace
}  // namespace mx
