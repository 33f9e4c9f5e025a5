#pragma once
// The text files start-up reads before anything is shared: the drop file (or the INIT
// switch's test values), USERINFO.DAT, the configuration, and the opening of the node log.
// Each shows its "Opening ..." line on the local screen; a file that must be there and is not
// ends the program after "Error: File Not Found." and a second's wait.
namespace mx {

struct Session;

/// DOOR.SYS from the current directory into s.drop.
void ReadDropFile(Session& s);
/// The built-in test values of the INIT switch into s.drop.
void MakeTestDropFile(Session& s);
/// USERINFO.DAT from the current directory, when it exists.
void ReadUserInfo(Session& s);
/// HomeDir + "MURMURIX.CFG" into s.Cfg.
void ReadConfig(Session& s);
/// The node log opened (when logging is on), announced on the local screen.
void StartLog(Session& s);

}  // namespace mx
