#pragma once
// Everything the program needs from the machine, behind one interface: the clock, the
// caller's port, the local keyboard and screen, idle waiting, environment variables.  The
// real implementation is LinuxPlatform (linux_platform.h); tests use FakePlatform.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/port.h"
#include "platform/screen_model.h"

namespace mx {

class Platform {
public:
    virtual ~Platform() = default;

    virtual Clock& clock() = 0;
    /// The port opened by openPort (NullPort before that).
    virtual Port& port() = 0;
    /// Opens the caller's connection: settings.port 0 gives the inert port; otherwise the
    /// back end is chosen by the environment (MXPORT).
    virtual Port& openPort(const PortSettings& settings) = 0;
    virtual Keyboard& keyboard() = 0;
    virtual ScreenModel& screen() = 0;
    /// Shows the screen model on the local terminal, if one is attached.
    virtual void present() {}
    /// Rows of the local terminal; 25 when there is none.
    virtual int screenRows() { return 25; }
    /// True once after the local terminal changed its size and the screen model followed it:
    /// the status line is then to be drawn again on its new row.
    virtual bool takeScreenResized() { return false; }
    /// Attaches the local console: the process's own terminal when localMode, otherwise the
    /// one the platform is told of (if any).  Start-up calls it before the first line is
    /// shown, and again with true when the drop file turns out to describe a local caller.
    virtual void attachConsole(bool localMode) { (void)localMode; }
    /// True while a terminal shows the local screen and gives the local keys.
    virtual bool localConsole() { return false; }

    /// Waits without using the CPU until caller input, a local key, a change of a watched
    /// file, or until `maxTicks` ticks have passed (in the real platform at most about one
    /// second at a time while a watched file can change unseen, as on a network share).
    /// Output held for the caller is written first.  Returns at once when maxTicks is 0.
    virtual void idle(uint32_t maxTicks) = 0;
    /// Writes what is held for the caller and shows the local screen, without waiting: what
    /// the caller typed is shown before the node may wait (for a lock, say).
    virtual void flushOutput() {}
    /// Adds a file whose changes end an idle wait (the message ring).
    virtual void watchFile(const std::string& path) { (void)path; }
    /// These files, and no others, are the ones whose changes end an idle wait from now on
    /// (the doorbells a node answers, files/doorbells.h); the next takeWatchedChange says
    /// yes, as a change may have come before the watch.
    virtual void watchFiles(const std::vector<std::string>& paths) { (void)paths; }
    /// True when a watched file may have changed since the last call: once after a wait that
    /// saw a change, and every time where a watch cannot see every change (a network share).
    /// A change made while the node is busy is seen by its next wait, which then ends at once.
    virtual bool takeWatchedChange() { return true; }
    /// True where the watch sees every change to the watched files (a local disk, memory);
    /// false on a network share, whose other clients' writes a read may not see unless it is
    /// made under a lock.
    virtual bool watchSeesAllChanges() const { return true; }
    /// Adds a file whose closing by a process that had it open for writing ends an idle wait
    /// (the liveness file: a node's process has ended, however it ended).
    virtual void watchForCloses(const std::string& path) { (void)path; }
    /// True once after such a close; where closes by other machines cannot be seen (a file
    /// on a network share), true at most once a second all the same, since one may have
    /// happened unseen.
    virtual bool takeFileClosed() { return false; }

    /// An environment variable; empty when unset.
    virtual std::string getEnv(const std::string& name) = 0;
    /// The local speaker.
    virtual void beep() {}
    /// Standard error, for sysop-facing reports outside the screen: every start-up that does
    /// not reach the chat, NOERR mode's run-time errors.
    virtual void reportError(const std::string& text);
    /// Standard output, for what the command line asks for (--help, --version).
    virtual void writeOut(const std::string& text);
};

}  // namespace mx
