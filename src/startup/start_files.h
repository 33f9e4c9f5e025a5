#pragma once
// The text files start-up reads before anything is shared: the drop file (or the INIT
// switch's test values), USERINFO.DAT, the configuration, and the opening of the node log.
// Each shows its "Opening ..." line on the local screen; a file that must be there and is not
// ends the program after "Error: File Not Found.", the sysop's and the caller's lines
// (startup/start_failure.h) and a second's wait.
namespace mx {

struct Session;

/// The drop file into s.drop: --dropfile's file, or DOOR32.SYS or DOOR.SYS in its directory,
/// or in the current directory without it.  When a directory holds both, the newer one is
/// read (DOOR32.SYS when they are as old: a board that writes both writes them together, and
/// only DOOR32.SYS carries the socket).  --node replaces the file's node number.
void ReadDropFile(Session& s);
/// The built-in test values of the INIT switch into s.drop.
void MakeTestDropFile(Session& s);
/// USERINFO.DAT from the drop file's directory, when it exists.
void ReadUserInfo(Session& s);
/// HomeDir + "MURMURIX.CFG" into s.board.Cfg.
void ReadConfig(Session& s);
/// The node log opened (when logging is on), announced on the local screen.
void StartLog(Session& s);

}  // namespace mx
