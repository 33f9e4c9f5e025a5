#pragma once
// Connecting a node to the shared state: every shared file opened in its fixed order, empty
// ones initialised, the caller looked up, the node entered into the table, the node marked in
// NODEINFO.DAT, the message reader positioned, sysop status decided.
namespace mx {

struct Session;

void OpenSharedFiles(Session& s);

}  // namespace mx
