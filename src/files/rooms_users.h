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

struct Session;

using RoomBytes = std::array<uint8_t, 64>;
using UserBytes = std::array<uint8_t, 64>;
RoomBytes Encode(const RoomRecord& r);
RoomRecord DecodeRoom(const RoomBytes& b);
UserBytes Encode(const UserRecord& r);
UserRecord DecodeUser(const UserBytes& b);

void ReadRoom(Session& s, int n, RoomRecord& rec);
void WriteRoom(Session& s, int n, const RoomRecord& rec);
void ClearRoom(Session& s, int n);
void InitRoomFile(Session& s);

void ReadUser(Session& s, int32_t k, UserRecord& rec);
void WriteUser(Session& s, int32_t k, const UserRecord& rec);
void AppendUser(Session& s, const UserRecord& rec);
int32_t FindUser(Session& s, std::string_view realName, std::string_view handle);

}  // namespace mx
