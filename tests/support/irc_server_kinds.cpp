/*
 * Picks the IRC server from the environment, finds its program, and prepares inspircd or
 * ircd-hybrid to run from a test's directory. The work is split around the caller's fork:
 * PrepareIrcServer runs in the parent, where it writes the configuration, hands the directory over
 * and returns the command line, and DropRootForIrcServer runs in the child just before exec. The
 * two share g_libOverlay, which the parent sets and the child sees in its copy of memory, so the
 * preparation must come before the fork.
 */
#include "support/irc_server_kinds.h"

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>

namespace mx::test {

namespace {

// The servers' own files live in the test's directory; the account they run as when the
// tests run as root.
constexpr uid_t kNobody = 65534;

// For an unpacked ircd-hybrid, which finds its modules only where the package puts them:
// its /usr/lib laid over the machine's, seen by the server's process alone.
std::string g_libOverlay;

// A path of the server's package, where MX_IRC_SERVER_ROOT says it was unpacked.
std::string underRoot(const std::string& path) {
    const char* root = std::getenv("MX_IRC_SERVER_ROOT");
    if (!root || !*root) return path;
    // Paths passed in begin with a slash, so trailing ones are dropped here: "/opt/x/" and
    // "/usr/lib" give "/opt/x/usr/lib". A root of "/" becomes empty and leaves the path as it was.
    std::string r = root;
    while (!r.empty() && r.back() == '/') r.pop_back();
    return r + path;
}

uid_t serverUid() {
    // The account's number is looked up because systems may differ; the constant serves only when
    // there is no such entry.
    const passwd* p = getpwnam("nobody");
    return p ? p->pw_uid : kNobody;
}

gid_t serverGid() {
    const passwd* p = getpwnam("nobody");
    return p ? p->pw_gid : kNobody;
}

// Under root, the directory and what is in it (the certificate's key too) become nobody's.
void handToServer(const TempDir& dir) {
    // Without root the server runs as the same user as the tests and can already use the files.
    if (geteuid() != 0) return;
    const uid_t uid = serverUid();
    const gid_t gid = serverGid();
    std::error_code ec;
    // The directory itself is changed first, since the iterator below visits only what is inside
    // it.
    if (chown(dir.path().c_str(), uid, gid) != 0) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path(), ec))
        if (chown(entry.path().c_str(), uid, gid) != 0) return;
}

// inspircd 3: only its core modules, and the TLS one when a TLS port is asked for.
std::string inspircdConfig(const IrcServerSetup& s) {
    const TempDir& d = *s.dir;
    std::ostringstream c;
    c << "<config format=\"xml\">\n"
      << "<server name=\"test.irc\" description=\"murmurix test network\" network=\"mxtest\">\n"
      << "<admin name=\"tests\" nick=\"tests\" email=\"tests@localhost\">\n"
      << "<path configdir=\"" << d.path() << "\" datadir=\"" << d.path() << "\" logdir=\""
      << d.path() << "\" moduledir=\"" << underRoot("/usr/lib/inspircd/modules") << "\">\n"
      << "<pid file=\"" << d.file("inspircd.pid") << "\">\n"
      << "<log method=\"file\" type=\"* -USERINPUT -USEROUTPUT\" level=\"default\" target=\""
      << d.file("inspircd-own.log") << "\">\n"
      << "<bind address=\"127.0.0.1\" port=\"" << s.port << "\" type=\"clients\">\n";
    // The TLS port is a second bind tied to the profile declared just before it; the plain port
    // above stays open beside it.
    if (s.tlsPort != 0)
        c << "<module name=\"ssl_gnutls\">\n"
          << "<sslprofile name=\"tests\" provider=\"gnutls\" certfile=\"" << d.file("cert.pem")
          << "\" keyfile=\"" << d.file("key.pem") << "\" dhfile=\"\" hash=\"sha256\">\n"
          << "<bind address=\"127.0.0.1\" port=\"" << s.tlsPort
          << "\" type=\"clients\" sslprofile=\"tests\">\n";
    // Its default class, but every client comes from 127.0.0.1 (three per address by
    // default), and no name server is to be asked about it.
    c << "<connect name=\"main\" allow=\"*\" localmax=\"100\" globalmax=\"100\""
      << " resolvehostnames=\"no\" useident=\"no\"";
    // The connect tag is still open here: these attributes belong to it, and the ">" below closes
    // it in either case.
    if (s.throttleOff)
        c << " fakelag=\"no\" commandrate=\"1000000\" threshold=\"1000000\" recvq=\"1M\""
          << " softsendq=\"1M\" hardsendq=\"8M\" pingfreq=\"600\" timeout=\"600\"";
    c << ">\n"
      << "<dns timeout=\"1\">\n"
      << "<options allowzerolimit=\"no\">\n";
    return c.str();
}

// ircd-hybrid 8: its built-in defaults except the per-address limits.
std::string hybridConfig(const IrcServerSetup& s) {
    const TempDir& d = *s.dir;
    std::ostringstream c;
    c << "serverinfo {\n"
      << "  name = \"test.irc\";\n"
      << "  sid = \"0MX\";\n"
      << "  description = \"murmurix test network\";\n"
      << "  network_name = \"mxtest\";\n"
      << "  network_description = \"murmurix tests\";\n"
      << "  hub = no;\n";
    // Written inside the serverinfo block, which is closed only by the next statement.
    if (s.tlsPort != 0)
        c << "  rsa_private_key_file = \"" << d.file("key.pem") << "\";\n"
          << "  tls_certificate_file = \"" << d.file("cert.pem") << "\";\n";
    c << "};\n"
      << "admin { name = \"tests\"; description = \"tests\"; email = \"<tests@localhost>\"; "
         "};\n"
      // Every client comes from 127.0.0.1: the per-address limits are raised, the rest are
      // the server's own.
      << "class {\n"
      << "  name = \"users\";\n"
      << "  number_per_ip_local = 100;\n"
      << "  number_per_ip_global = 100;\n"
      << "  number_per_cidr = 100;\n"
      << "  max_number = 1000;\n";
    if (s.throttleOff) c << "  ping_time = 10 minutes;\n  sendq = 8 megabytes;\n";
    c << "};\n"
      << "listen {\n"
      << "  host = \"127.0.0.1\";\n"
      << "  port = " << s.port << ";\n";
    // The order matters: flags apply to the ports after them, so the plain port is written first
    // and only this second one speaks TLS.
    if (s.tlsPort != 0) c << "  flags = tls;\n  port = " << s.tlsPort << ";\n";
    c << "};\n"
      << "auth {\n"
      << "  user = \"*@*\";\n"
      << "  class = \"users\";\n";
    // Lets clients of this class send without the flood limit and join beyond the connection
    // limits.
    if (s.throttleOff) c << "  flags = can_flood, exceed_limit;\n";
    c << "};\n"
      << "general {\n"
      << "  disable_auth = yes;\n"
      // One connection per address per two seconds would keep the boards' links out.
      << "  throttle_count = 1000;\n"
      << "  throttle_time = 0;\n"
      << "};\n"
      << "modules {\n"
      << "  path = \"" << underRoot("/usr/lib/ircd-hybrid/modules") << "\";\n"
      << "  path = \"" << underRoot("/usr/lib/ircd-hybrid/modules/autoload") << "\";\n"
      << "};\n"
      << "motd { mask = \"*\"; file = \"" << d.file("ircd.motd") << "\"; };\n";
    return c.str();
}

}  // namespace

IrcServerKind ChosenIrcServerKind() {
    const char* env = std::getenv("MX_IRC_SERVER");
    const std::string_view name = env ? env : "";
    if (name.empty() || name == "ngircd") return IrcServerKind::Ngircd;
    if (name == "inspircd") return IrcServerKind::Inspircd;
    if (name == "hybrid" || name == "ircd-hybrid") return IrcServerKind::Hybrid;
    // env is not null here, because an unset variable has already returned as ngircd.
    std::fprintf(stderr, "MX_IRC_SERVER=%s: the server is ngircd, inspircd or hybrid\n", env);
    std::exit(2);
}

// Also the stem of the log file's name and the name shown in start errors.
const char* IrcServerName(IrcServerKind kind) {
    switch (kind) {
        case IrcServerKind::Inspircd:
            return "inspircd";
        case IrcServerKind::Hybrid:
            return "ircd-hybrid";
        case IrcServerKind::Ngircd:
            break;
    }
    return "ngircd";
}

std::string IrcServerProgram(IrcServerKind kind) {
    switch (kind) {
        case IrcServerKind::Inspircd:
            return underRoot("/usr/sbin/inspircd");
        case IrcServerKind::Hybrid:
            return underRoot("/usr/sbin/ircd-hybrid");
        case IrcServerKind::Ngircd:
            break;
    }
    // MX_NGIRCD: an ngircd unpacked elsewhere, where ircd-hybrid is the installed package.
    const char* ngircd = std::getenv("MX_NGIRCD");
    // MX_NGIRCD is taken as the full path of the program and is not placed under
    // MX_IRC_SERVER_ROOT. An empty value counts as unset.
    return ngircd && *ngircd ? std::string(ngircd) : underRoot("/usr/sbin/ngircd");
}

std::vector<std::string> PrepareIrcServer(IrcServerKind kind, const IrcServerSetup& setup,
                                          std::string& why) {
    const TempDir& d = *setup.dir;
    const std::string program = IrcServerProgram(kind);
    std::vector<std::string> argv;
    switch (kind) {
        case IrcServerKind::Inspircd:
            d.write("inspircd.conf", inspircdConfig(setup));
            argv = {program, "--nofork", "--config", d.file("inspircd.conf")};
            break;
        case IrcServerKind::Hybrid:
            d.write("ircd.conf", hybridConfig(setup));
            d.write("ircd.motd", "test network\n");
            argv = {program,       "-foreground",
                    "-configfile", d.file("ircd.conf"),
                    "-logfile",    d.file("ircd-hybrid-own.log"),
                    "-pidfile",    d.file("ircd.pid"),
                    "-klinefile",  d.file("kline.db"),
                    "-dlinefile",  d.file("dline.db"),
                    "-xlinefile",  d.file("xline.db"),
                    "-resvfile",   d.file("resv.db")};
            break;
        case IrcServerKind::Ngircd:
            // The empty command line tells the caller to give up. IrcServer does not come here for
            // ngircd, since it builds that command itself.
            why = "ngircd is started by IrcServer itself";
            return {};
    }
    // Cleared on each call, so an overlay from an earlier preparation is not used again.
    g_libOverlay.clear();
    // True only when the root setting moves the path. An ircd-hybrid installed in the usual place
    // finds its modules without an overlay, while mounting one takes root.
    if (kind == IrcServerKind::Hybrid && underRoot("/usr/lib") != "/usr/lib") {
        if (geteuid() != 0) {
            why = "an unpacked ircd-hybrid runs only when the tests run as root";
            return {};
        }
        // With a root of /opt/x this gives "lowerdir=/usr/lib:/opt/x/usr/lib". The leftmost layer
        // wins, so the machine's own files hide unpacked ones of the same name. There is no upper
        // layer, hence the read-only mount.
        g_libOverlay = "lowerdir=/usr/lib:" + underRoot("/usr/lib");
    }
    // Comes after the configuration is written, so that those files change owner too; files added
    // later would still belong to root.
    handToServer(d);
    return argv;
}

// Returns normally when nothing needs to change or the change worked. A failure ends the child
// with its own exit code, so the server is not run as root by mistake.
void DropRootForIrcServer(IrcServerKind kind) {
    if (kind == IrcServerKind::Ngircd || geteuid() != 0) return;
    if (kind == IrcServerKind::Hybrid && !g_libOverlay.empty()) {
        // The three steps depend on their order: a private mount namespace first, then propagation
        // switched off so that the new mount cannot spread to the machine, then the overlay. All
        // of it needs root, so it comes before the user is changed.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("overlay", "/usr/lib", "overlay", MS_RDONLY, g_libOverlay.c_str()) != 0) {
            static const char kNoOverlay[] =
                "could not lay the unpacked /usr/lib over the machine's\n";
            // startOn has already pointed descriptor 2 at the server's log, so this text ends up
            // in the reason for the failed start. The size leaves out the closing zero byte.
            if (write(2, kNoOverlay, sizeof kNoOverlay - 1) < 0) _exit(125);
            _exit(125);
        }
    }
    const gid_t gid = serverGid();
    // Groups go first and the user last: after setuid the process may no longer change its groups.
    // setgroups also drops root's supplementary groups.
    if (setgroups(1, &gid) != 0 || setgid(gid) != 0 || setuid(serverUid()) != 0) _exit(126);
}

}  // namespace mx::test
