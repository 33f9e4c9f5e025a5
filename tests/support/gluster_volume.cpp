/*
 * Builds the two-mount volume by running a shell script, and ties its removal to the life of a
 * pipe. The constructor starts the script once as a guard, with the pipe's read end as its input,
 * then again to make the volume. The test process holds the write end, which the kernel closes
 * however the process ends.
 */
#include "support/gluster_volume.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace mx::test {
namespace {

const std::string kScript = MX_SOURCE_DIR "/tests/support/gluster_volume.sh";

// Keeps spaces and $ literal for the shell; s itself must hold no single quote.
std::string quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

bool GlusterVolume::ToolsThere() {
    for (const char* tool : {"/usr/sbin/glusterd", "/usr/sbin/gluster", "/usr/sbin/glusterfs",
                             "/usr/bin/nsenter", "/usr/bin/mountpoint"})
        if (::access(tool, X_OK) != 0) return false;
    return ::access("/sbin/ip", X_OK) == 0 || ::access("/usr/sbin/ip", X_OK) == 0 ||
           ::access("/usr/bin/ip", X_OK) == 0;
}

bool GlusterVolume::MayMount() { return ::geteuid() == 0 && ::access("/dev/fuse", R_OK) == 0; }

GlusterVolume::GlusterVolume() {
    // The guard first, so that a volume half made is taken down too.
    int pipeFds[2];
    // Close-on-exec keeps the write end out of child processes, where a copy would hold the pipe
    // open after the test has ended.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        problem_ = "no pipe for the guard";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on descriptor 0 does not inherit close-on-exec, so it survives into bash.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own: whatever ends the test's process group leaves the guard to work.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::vector<std::string> args = {"bash", kScript, "guard", dir_.path()};
    std::vector<char*> argv;
    // The pointers refer into args, which must not change before the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, "/bin/bash", &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pipeFds[0]);
    if (rc != 0) {
        ::close(pipeFds[1]);
        problem_ = "the guard did not start";
        return;
    }
    guardPid_ = pid;
    guardInput_ = pipeFds[1];

    const std::string log = dir_.path() + ".up.log";
    const std::string command =
        "bash " + quote(kScript) + " up " + quote(dir_.path()) + " >" + quote(log) + " 2>&1";
    const int status = std::system(command.c_str());
    // A failure here leaves the guard running, so the destructor still has it clean up.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        problem_ = "the GlusterFS volume was not made:\n" + ReadFile(log);
    ::unlink(log.c_str());
}

bool GlusterVolume::CutClient1() const {
    const std::string command = "bash " + quote(kScript) + " cut " + quote(dir_.path()) + " b";
    return std::system(command.c_str()) == 0;
}

GlusterVolume::~GlusterVolume() {
    // Closing comes before the wait: the guard acts on the end of its input, so the other order
    // would wait for ever.
    if (guardInput_ >= 0) ::close(guardInput_);
    if (guardPid_ > 0) {
        int status = 0;
        ::waitpid(guardPid_, &status, 0);
    }
}

}  // namespace mx::test
