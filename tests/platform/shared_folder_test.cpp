// The mount that holds a shared folder, found in a table of mounts, and what it is known to
// lack between machines.
#include "platform/shared_folder.h"

#include <gtest/gtest.h>

namespace mx {
namespace {

const char* const kTable =
    "22 1 0:21 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "30 22 0:30 / /srv/bbs rw,relatime shared:5 - nfs4 server:/bbs rw,vers=4.1,local_lock=none\n"
    "31 22 0:31 / /srv/old rw,relatime - nfs server:/old rw,vers=3,nolock,local_lock=all\n"
    "32 22 0:32 / /mnt/ssh\\040box rw,nosuid - fuse.sshfs me@box:/bbs rw,user_id=0\n"
    "33 22 0:33 / /mnt/gluster rw - fuse.glusterfs host:/vol rw,allow_other\n"
    "34 30 0:34 / /srv/bbs/ram rw - tmpfs tmpfs rw\n";

TEST(SharedFolder, TheNearestMountAndWhatItLacks) {
    struct Case {
        const char* path;
        const char* type;
        bool warned;
        const char* said;  // a part of the warning
    };
    const Case cases[] = {
        {"/home/bbs/RAM", "ext4", false, ""},
        {"/srv/bbs/data", "nfs4", false, ""},  // NFS with its lock service
        {"/srv/bbs/ram/x", "tmpfs", false, ""},
        {"/srv/bbsx", "ext4", false, ""},  // not under /srv/bbs
        {"/srv/old/RAM", "nfs", true, "without shared locks"},
        {"/mnt/ssh box/RAM", "fuse.sshfs", true, "sshfs"},
        {"/mnt/gluster/RAM", "fuse.glusterfs", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const MountFacts m = MountOf(kTable, c.path);
        EXPECT_EQ(c.type, m.type);
        const std::string warning = IncoherenceOf(m);
        EXPECT_EQ(c.warned, !warning.empty()) << warning;
        EXPECT_NE(std::string::npos, warning.find(c.said)) << warning;
    }
    EXPECT_EQ("", MountOf("garbage\n\n1 2 3\n", "/x").type);
    EXPECT_EQ("", SharedFolderWarning("/nonexistent/path/for/sure"));
}

}  // namespace
}  // namespace mx
