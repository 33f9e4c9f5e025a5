#!/usr/bin/env bash
# Tries the Debian package as a sysop would, without touching this machine's system:
#   scripts/package-test.sh [build/package/murmurix_VERSION-1_ARCH.deb]
# In a mount namespace of its own, /usr, /etc and /var are overlays whose changes go to a
# scratch directory, and in there the script installs the package with dpkg, checks what it
# put in place, makes an installation folder with murmurix-setup, runs the door (an INIT run
# and a whole visit of a new caller on a pseudo-terminal), purges the package and checks that
# nothing of it is left.  Needs root, unshare and tmux (installed when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "package-test: FAILED: $*" >&2
    exit 1
}

if [ -z "${MX_PACKAGE_TEST_INSIDE:-}" ]; then
    deb=${1:-$(ls build/package/*.deb 2>/dev/null | head -1)}
    [ -f "$deb" ] || fail "no package given and none in build/package (scripts/package.sh makes it)"
    [ "$(id -u)" -eq 0 ] || fail "needs root, for dpkg and the mount namespace"
    bash scripts/deps.sh build tmux
    scratch=$(mktemp -d /tmp/murmurix-package-test.XXXXXX)
    trap 'rm -rf "$scratch"' EXIT
    cp "$deb" "$scratch/murmurix.deb"
    MX_PACKAGE_TEST_INSIDE=$scratch unshare --mount --propagation private bash "$0"
    exit $?
fi

scratch=$MX_PACKAGE_TEST_INSIDE
deb=$scratch/murmurix.deb
for dir in usr etc var; do
    mkdir -p "$scratch/upper/$dir" "$scratch/work/$dir"
    mount -t overlay overlay \
        -o "lowerdir=/$dir,upperdir=$scratch/upper/$dir,workdir=$scratch/work/$dir" "/$dir"
done

# What the system holds before, less what dpkg and apt keep of their own.
snapshot() {
    find /usr /etc /var -xdev \( -path /var/lib/dpkg -o -path /var/log -o -path /var/cache \
        -o -path /var/lib/apt -o -path /var/tmp \) -prune -o -print | sort
}
snapshot >"$scratch/before"

echo "package-test: installing $(dpkg-deb --field "$deb" Package Version | tr '\n' ' ')"
dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg -i"; }
dpkg -L murmurix >"$scratch/files"

# What a sysop finds: the programs on the PATH, the manual page naming the installed paths, the
# documentation, and the link's unit pointing at the installed program.
for program in murmurix murmurix-link murmurix-setup mxtext; do
    [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
done
for file in /usr/share/doc/murmurix/guide.md /usr/share/doc/murmurix/murmurix-cfg.md \
    /usr/share/doc/murmurix/copyright /usr/share/murmurix/MURMURIX.DAT \
    /usr/share/murmurix/murmurix.logrotate /usr/lib/systemd/system/murmurix-link.service; do
    [ -f "$file" ] || fail "$file is missing"
done
page=$(zcat /usr/share/man/man1/murmurix.1.gz)
grep -q '^\.I /usr/share/murmurix$' <<<"$page" || fail "the manual page does not name /usr/share/murmurix"
! grep -q '@MX_\|/usr/local' <<<"$page" || fail "the manual page names a path of another prefix"
[ "$(readlink /usr/share/man/man1/murmurix-link.1.gz)" = murmurix.1.gz ] ||
    fail "murmurix-link(1) is not murmurix(1)"
grep -q '^ExecStart=/usr/bin/murmurix-link ' /usr/lib/systemd/system/murmurix-link.service ||
    fail "the link's unit does not start /usr/bin/murmurix-link"
murmurix --version >/dev/null || fail "murmurix --version"

# murmurix-setup and the door, as the sysop of the guide runs them.
bbs=$scratch/bbs
murmurix-setup --sysop "SAM SYSOP" "$bbs" >"$scratch/setup.log" 2>&1 ||
    { cat "$scratch/setup.log"; fail "murmurix-setup"; }
mkdir -p "$scratch/init"
(cd "$scratch/init" && MXHOME=$bbs murmurix INIT) >"$scratch/init.log" 2>&1 ||
    { cat "$scratch/init.log"; fail "murmurix INIT"; }
grep -q 'Closing Log\.' "$bbs/DATA/MURMLOG!.1" || fail "the INIT run did not close its log"

# A whole visit: a new local caller on a pseudo-terminal (tmux) registers, says a line and
# leaves with /q.  The prompts are answered as they come, so that the visit does not depend
# on the exact order of the screens.
node=$scratch/node1
mkdir -p "$node"
{
    printf 'COM0:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nSAM SYSOP\r\n'
    printf 'SPRINGFIELD, IL\r\n555-0100\r\n555-0100\r\nSECRET\r\n10\r\n5\r\n12-01-2026\r\n3600\r\n'
    printf '60\r\nGR\r\n24\r\nN\r\n1\r\n1\r\n12-31-2026\r\n1\r\nZ\r\n0\r\n0\r\n0\r\n0\r\n'
} >"$node/DOOR.SYS"
rm -f "$bbs/DATA/MURMLOG!.1"
tmux() { command tmux -L "murmurix-package-test-$$" "$@"; }
tmux new-session -d -x 80 -y 24 \
    "cd '$node' && MXHOME='$bbs' murmurix; echo \"door exit status \$?\"; sleep 60"
trap 'tmux kill-server 2>/dev/null || true' EXIT
said="" previous="" screen=""
for _ in $(seq 120); do
    sleep 0.25
    screen=$(tmux capture-pane -p)
    grep -q '^door exit status' <<<"$screen" && break
    # Act on a screen only once it has stopped changing.
    [ "$screen" = "$previous" ] || { previous=$screen; continue; }
    # The last line written, above the status line.
    last=$(grep -v '^$' <<<"$screen" | grep -v 'F10=User Off' | tail -1)
    case "$last" in
        *"(y/N)"* | *"(Y/n)"*) tmux send-keys n ;;
        *"[M]ale"*) tmux send-keys m ;;
        *More*) tmux send-keys c ;;
        *"Your choice:"*) tmux send-keys q ;;
        *"any key"*) tmux send-keys Enter ;;
        ">"*)
            if [ -z "$said" ]; then
                tmux send-keys "hello from the package" Enter
                said=yes
            else
                tmux send-keys /q Enter
            fi
            ;;
    esac
    previous=""
done
grep -q '^door exit status 0' <<<"$screen" ||
    { echo "$screen"; fail "the visit did not end with /q and exit status 0"; }
log=$(cat "$bbs/DATA/MURMLOG!.1")
grep -q 'Way out: the caller quit' <<<"$log" || { echo "$log"; fail "the visit's way out"; }
grep -q 'Closing Log\.' <<<"$log" || { echo "$log"; fail "the visit did not close its log"; }
tmux kill-server
echo "package-test: installed, murmurix-setup made $bbs, INIT and a visit ran"

# The sysop's installation folder is the sysop's: removing the package leaves it, and nothing
# else of the package.
dpkg --purge murmurix >>"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg --purge"; }
left=0
# The package's own paths (not the directories it shares with the system) are gone...
while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then
        echo "left behind: $path" >&2
        left=1
    fi
done < <(sort -u "$scratch/files" | comm -23 - "$scratch/before")
# ...and nothing else changed.
snapshot >"$scratch/after"
if ! diff "$scratch/before" "$scratch/after" >"$scratch/diff"; then
    echo "changed by installing and removing the package:" >&2
    cat "$scratch/diff" >&2
    left=1
fi
[ "$left" -eq 0 ] || fail "the package left files behind"
echo "package-test: purged; nothing is left behind ($(sort -u "$scratch/files" | comm -23 - "$scratch/before" | wc -l) paths of the package checked)"
