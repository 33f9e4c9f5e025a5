#pragma once
// MURMURIX.RMS, one private room per owner node, and MURMURIX.USR, the chat's users.
// Room record n at byte (n-1)*64:          User record k at byte (k-1)*64:
//   off len field                            off len field
//     0   1 Busy                               0  25 RealName
//     1   1 Active                            25  16 Handle
//     2  28 Title                             41   1 ActionsOn ("Y"/"N")
//    30   2 RoomFlags (int16 LE, bit 0 lock)  42  10 LastDate (MM-DD-YYYY)
//    32  32 Invited (BitSet32)                52   1 Gender
//                                             53  11 Spare
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ground/records.h"
#include "util/bitset32.h"

namespace mx {

struct Board;

using RoomBytes = std::array<uint8_t, 64>;
using UserBytes = std::array<uint8_t, 64>;
RoomBytes Encode(const RoomRecord& r);
RoomRecord DecodeRoom(const RoomBytes& b);
UserBytes Encode(const UserRecord& r);
UserRecord DecodeUser(const UserBytes& b);

/// Room record n (1..Cfg.MaxNodes), a busy one waited out; room 0 (MAIN) and a number outside
/// the file read as a room that does not exist.
RoomRecord ReadRoom(Board& b, int n);
void WriteRoom(Board& b, int n, const RoomRecord& rec);
void ClearRoom(Board& b, int n);
void InitRoomFile(Board& b);

/// User record k (from 1); a number below 1 reads as an empty record.
UserRecord ReadUser(Board& b, int32_t k);
void WriteUser(Board& b, int32_t k, const UserRecord& rec);
void AppendUser(Board& b, const UserRecord& rec);
int32_t FindUser(Board& b, std::string_view realName, std::string_view handle);

}  // namespace mx
