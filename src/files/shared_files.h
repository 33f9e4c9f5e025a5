#pragma once
// The shared files a program on the board holds open (a Board's, files/board.h).
#include <map>
#include <string>

#include "files/doorbells.h"
#include "platform/dos_files.h"

namespace mx {

struct SharedFiles {
    SharedFile text;                   // MURMURIX.DAT
    std::map<int, std::string> texts;  // the texts read from it so far, by number (text_table.h)
    FileStamp textStamp;      // the file's stamp when the first was read; size -1: none read yet
    SharedFile users;         // MURMURIX.USR
    SharedFile nodes;         // MURMURIX.DTA
    SharedFile liveness;      // MURMURIX.LIV (files/node_liveness.h)
    bool LivenessOn = false;  // this node holds its alive lock, so it may judge the others
    SharedFile nodeInfo;      // NODEINFO.DAT
    SharedFile messages;      // MURMURIX.MSG
    Doorbells bells;          // the doorbells rung after an append (files/doorbells.h)
    SharedFile rooms;         // MURMURIX.RMS
    SharedFile linkStates;    // MURMURIX.LNK (files/link_state.h), opened where it is used
    SharedFile nodeStatus;    // MURMURIX.NST (files/node_status.h), opened where it is used
    SharedFile log;           // MURMLOG!.<node>
    bool LogOpen = false;
};

}  // namespace mx
