#pragma once
// A GlusterFS volume mounted twice, as two machines' clients mount it, for the tests of one
// board across machines: its server runs in a network namespace of its own, made for the
// test and removed at its end (support/gluster_volume.sh).  The two mounts do not share a
// page cache, so what one client reads of the other's writes is what crosses the network.
//
//   GlusterVolume volume;
//   ASSERT_TRUE(volume.Ready()) << volume.Problem();
//   volume.Mount(0), volume.Mount(1)   // two directories onto one volume
//
// A guard process started with it takes everything down when the test process ends, however
// it ends (a crash, a sanitizer's abort, a kill).
#include <string>

#include "support/temp_dir.h"

namespace mx::test {

class GlusterVolume {
public:
    /// True when what the volume needs is installed and the test may use it (root).
    static bool ToolsThere();
    static bool MayMount();

    GlusterVolume();
    ~GlusterVolume();
    GlusterVolume(const GlusterVolume&) = delete;
    GlusterVolume& operator=(const GlusterVolume&) = delete;

    bool Ready() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }
    /// The directory of client 0 or 1.
    std::string Mount(int client) const { return dir_.file(client == 0 ? "a" : "b"); }
    /// Client 1's machine drops off the network as a crashed machine does: its link goes
    /// down and nothing is closed.  False when that failed.
    bool CutClient1() const;

private:
    TempDir dir_;
    std::string problem_;
    int guardInput_ = -1;  // the guard takes everything down when this closes
    int guardPid_ = -1;
};

}  // namespace mx::test
