#!/usr/bin/env bash
# Installs the Debian package and uses the installed editor as two ordinary users at once, as they
# would from the desktop menu (`kvizomat-editor` found on PATH):
#
# - the first has a home on a file system mounted noexec (as on many managed desktops) and still
#   has the copy of the program and the database that older versions left in
#   ~/.local/share/kvizomat-editor: the editor starts, removes that copy, opens that database, and a
#   question added and saved lands in it;
# - the second has XDG_DATA_HOME set: a new database is created under it, and a question saved there
#   reaches neither the first user's database nor any folder of the package;
# - the installed program copied to a folder of its own, one the user may write and one they may
#   not, keeps its database beside itself as a program outside the package does;
# - `apt-get purge` takes the programs away and leaves no executable in either home; the databases
#   stay.
#
# Changes the machine (a package, two users, a mount) and puts it back: run as root, on a machine
# where kvizomat-editor is not installed. Usage: e2e_install.sh /path/to/kvizomat-editor_*.deb
set -euo pipefail
deb=$(readlink -f "$1")
limit=${KV_E2E_WAIT:-60}
((EUID == 0)) || { echo "FAIL: run as root (it installs a package and adds users)" >&2; exit 1; }
! dpkg-query -W -f='${Status}' kvizomat-editor 2>/dev/null | grep -q "ok installed" ||
    { echo "FAIL: kvizomat-editor is installed already; remove it first" >&2; exit 1; }

# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"

users=(kvtest-noexec kvtest-xdg)
home1="$dir/home-noexec"
home2="$dir/home-xdg"
mounted=
put_back() {
    local u p
    # The users' programs first: a user with a process left cannot be removed, nor a busy home
    # unmounted.
    for p in "${pids[@]}"; do stop "$p"; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    pids=()
    for u in "${users[@]}"; do
        ! id "$u" >/dev/null 2>&1 || userdel "$u" 2>/dev/null || true
    done
    # Anything else that has the mount open (a file, a directory it walks) keeps it busy: it is
    # then said who, and taken out of the tree at once, to go when the last of them lets go.
    if [[ -n "$mounted" ]] && ! umount "$home1" 2>/dev/null; then
        echo "note: $home1 is busy; detached instead:" >&2
        fuser -vm "$home1" 2>&1 | grep -v '^Cannot stat' >&2 || true
        umount --lazy "$home1" || true
    fi
    ! dpkg-query -W -f='${Status}' kvizomat-editor 2>/dev/null | grep -q "ok installed" ||
        apt-get purge -y -o DPkg::Lock::Timeout=900 kvizomat-editor >/dev/null 2>&1 || true
    cleanup
}
trap put_back EXIT

# --- the package ---------------------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=900 --no-install-recommends "$deb" >"$dir/install.log" 2>&1 ||
    fail "the package did not install"
exe=/usr/bin/kvizomat-editor
[[ "$(file -b --mime-type "$exe")" == application/x-pie-executable ]] ||
    fail "$exe is not the program itself"
[[ -z "$(find /usr/libexec /usr/lib -path '*kvizomat*' 2>/dev/null)" ]] || fail "program files outside bin/"
kvizomat-tool --help | grep -q '^Upotreba: kvizomat-tool' || fail "the installed tool does not run"
[[ "$(identify -format '%m %wx%h' /usr/share/icons/hicolor/48x48/apps/kvizomat-editor.png)" == "PNG 48x48" ]] ||
    fail "no 48x48 icon"
grep -qx 'Exec=kvizomat-editor' /usr/share/applications/kvizomat-editor.desktop ||
    fail "the desktop entry does not start kvizomat-editor"
echo "installed: the editor and the tool in /usr/bin, the desktop entry, the icon"

# --- two ordinary users, one home mounted noexec -------------------------------------------
for u in "${users[@]}"; do
    ! id "$u" >/dev/null 2>&1 || userdel "$u"
done
mkdir -p "$home1" "$home2"
mount -t tmpfs -o noexec,nosuid,nodev,size=64m,mode=0755 kvtest "$home1" ||
    fail "cannot mount a tmpfs noexec on $home1"
mounted=1
useradd -M -d "$home1" -s /bin/sh -U "${users[0]}"
useradd -M -d "$home2" -s /bin/sh -U "${users[1]}"
chown "${users[0]}:" "$home1"
chown "${users[1]}:" "$home2"
findmnt -no OPTIONS "$home1" | grep -qw noexec || fail "$home1 is not mounted noexec"

# What older versions left in the first user's data folder: their copy of the program, which a
# noexec home cannot run, and a database with one question.
old="$home1/.local/share/kvizomat-editor"
mkdir -p "$old"
cp "$exe" "$old/kvizomat-editor"
db_file "$old/pitanja_user.dat" 1 0 0 0 "Staro pitanje?" Da Ne Mozda Nikad "" "" "" ""
chown -R "${users[0]}:" "$home1/.local"
cp /bin/true "$home1/probe"
! setpriv --reuid="${users[0]}" --regid="${users[0]}" --init-groups "$home1/probe" 2>/dev/null ||
    fail "the noexec home runs programs: the test proves nothing"
rm "$home1/probe"

start_x
# Starts the installed editor as a user, as the desktop entry does; prints nothing (the pid is the
# last of `pids`).
start_as() {
    local user="$1" home="$2" log="$3"
    shift 3
    local runtime="$dir/runtime-$user"
    mkdir -p -m 700 "$runtime"
    chown "$user:" "$runtime"
    (
        cd /
        exec setpriv --reuid="$user" --regid="$user" --init-groups \
            env -i DISPLAY="$DISPLAY" PATH=/usr/bin:/bin HOME="$home" USER="$user" \
            XDG_RUNTIME_DIR="$runtime" "$@" >"$dir/$log.log" 2>&1
    ) &
    pids+=($!)
}

# One question into level I of the window: Enter, the five required texts, "Prihvati" (8, 4,
# 90 x 25 in the bottom bar of 36 pixels); then Ctrl+S and wait until the database is written.
add_and_save() {
    local pid="$1" main="$2" db="$3" question="$4" first=1 t entry before
    focus "$main"
    xdotool key Return
    entry=$(wait_window "$pid" "Unesi / Izmeni pitanje")
    eval "$(xdotool getwindowgeometry --shell "$entry")"
    focus "$entry"
    for t in "$question" Da Ne Mozda Nikad; do
        ((first)) || xdotool key Tab
        first=0
        xdotool type --delay 15 -- "$t"
    done
    click_at "$entry" $((8 + 45)) $((HEIGHT - 36 + 4 + 12))
    wait_hidden "$entry" "Unesi / Izmeni pitanje"
    before=$(changed_at "$db")
    focus "$main"
    xdotool key ctrl+s
    wait_written "$db" "$before"
}
level1() { kvizomat-tool statistika "$1" | sed -n 2p; }

# --- both users at once ----------------------------------------------------------------------
db1="$old/pitanja_user.dat"
db2="$home2/data/kvizomat-editor/pitanja_user.dat"
start_as "${users[0]}" "$home1" user1 kvizomat-editor
user1=${pids[-1]}
start_as "${users[1]}" "$home2" user2 env XDG_DATA_HOME="$home2/data" kvizomat-editor
user2=${pids[-1]}
main1=$(wait_window "$user1" "Kvizomat Editor 0.4")
main2=$(wait_window "$user2" "Kvizomat Editor 0.4")

[[ ! -e "$old/kvizomat-editor" ]] || fail "the old copy of the program is still in $old"
[[ "$(level1 "$db1")" == "  nivo I: 1" ]] || fail "the first user's database was not kept"
[[ "$(stat -c %s "$db2")" == 61 ]] || fail "no new, empty database for the second user at $db2"
[[ "$(stat -c %U "$db2")" == "${users[1]}" ]] || fail "the second user's database is not theirs"

add_and_save "$user1" "$main1" "$db1" "Pitanje sa noexec doma?"
add_and_save "$user2" "$main2" "$db2" "Pitanje drugog korisnika?"
[[ "$(level1 "$db1")" == "  nivo I: 2" ]] || fail "the first user's save did not add to their database"
grep -q "Staro pitanje?" "$db1" && grep -q "Pitanje sa noexec doma?" "$db1" ||
    fail "the first user's database lacks a question"
[[ "$(level1 "$db2")" == "  nivo I: 1" ]] && grep -q "Pitanje drugog korisnika?" "$db2" ||
    fail "the second user's question was not saved in their database"
! grep -q "Pitanje drugog korisnika?" "$db1" || fail "the second user's question reached the first's"
[[ -z "$(find /usr -name 'pitanja_user.dat*' 2>/dev/null)" ]] || fail "a database appeared under /usr"
for pid_main in "$user1:$main1" "$user2:$main2"; do
    focus "${pid_main#*:}"
    xdotool key ctrl+x
    wait_exit "${pid_main%%:*}" "the installed editor"
done
echo "installed editor, two users at once: $db1 (noexec home, old copy removed), $db2"

# --- the program copied elsewhere keeps its database beside itself --------------------------
mkdir -p "$home2/Kvizomat" "$dir/opt"
cp "$exe" "$home2/Kvizomat/"
cp "$exe" "$dir/opt/"
chown -R "${users[1]}:" "$home2/Kvizomat"
start_as "${users[1]}" "$home2" copy "$home2/Kvizomat/kvizomat-editor"
copy=${pids[-1]}
main=$(wait_window "$copy" "Kvizomat Editor 0.4")
[[ "$(stat -c %s "$home2/Kvizomat/pitanja_user.dat")" == 61 ]] ||
    fail "the copy in the user's folder has no database beside it"
focus "$main"
xdotool key ctrl+x
wait_exit "$copy" "the copy in the user's folder"
rm -f "$home2/Kvizomat/kvizomat-editor"

start_as "${users[1]}" "$home2" unwritable "$dir/opt/kvizomat-editor"
prog=${pids[-1]}
report=$(wait_window "$prog" "Kvizomat Editor 04")
focus "$report"
xdotool key Return
wait_hidden "$report" "Kvizomat Editor 04"
main=$(wait_window "$prog" "Kvizomat Editor 0.4")
focus "$main"
xdotool key ctrl+x
wait_exit "$prog" "the copy in a folder the user may not write"
[[ ! -e "$dir/opt/pitanja_user.dat" ]] || fail "a database appeared in the unwritable folder"
[[ "$(level1 "$db2")" == "  nivo I: 1" ]] || fail "a copy elsewhere touched the user's database"
echo "copies elsewhere: database beside the copy; reported where it cannot be created"

# --- purge ----------------------------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get purge -y -o DPkg::Lock::Timeout=900 kvizomat-editor >"$dir/purge.log" 2>&1 ||
    fail "the package did not purge"
[[ ! -e "$exe" && ! -e /usr/bin/kvizomat-tool ]] || fail "the programs are still installed"
left=$(find "$home1" "$home2" -type f -perm /111)
[[ -z "$left" ]] || fail "executables left in the homes after purge: $left"
[[ -s "$db1" && -s "$db2" ]] || fail "the purge took the users' databases"
echo "purged: no executable in either home, both databases kept"
