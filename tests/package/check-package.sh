#!/usr/bin/env bash
# Builds the Debian package in BUILD_DIR, installs it on this machine, tries what it installed (both programs,
# a folder to open given on the command line and by gio launch, the desktop entry, the file managers' folder
# actions, shell completion, the metainfo, the licence and changelog, the manuals, and lintian's verdict), removes it again and checks that nothing of it is left.
# Needs root, as installing a package does; as another user it only says that it skipped.
# Usage: tests/package/check-package.sh BUILD_DIR
set -uo pipefail

if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
    echo "usage: $0 BUILD_DIR (a configured build directory)" >&2
    exit 2
fi
build=$(realpath "$1")
package=marvolettiskand
app_id=io.github.marvolettiskand.Marvolettiskand

if [ "$(id -u)" != 0 ]; then
    echo "package: SKIPPED: installing the package needs root"
    exit 0
fi

export DEBIAN_FRONTEND=noninteractive
passed=0
failed=0
work=$(mktemp -d "${TMPDIR:-/tmp}/marv-package.XXXXXX")
installed_by_us=0

xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    if [ "$installed_by_us" = 1 ] && dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        apt-get remove -y -q -o DPkg::Lock::Timeout=300 "$package" >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; shift; [ $# -gt 0 ] && printf '     %s\n' "$@"; }
finish() {
    echo "package: $passed passed, $failed failed"
    [ "$failed" = 0 ]
    exit $?
}
# Runs a command quietly; its output is shown when it fails.
check() {
    local name=$1; shift
    if "$@" >"$work/out" 2>&1; then
        pass "$name"
    else
        fail "$name" "command: $*"
        sed 's/^/     | /' "$work/out"
    fi
}

# --- build the package -------------------------------------------------------------------------------------
# Only what the package holds; the rest of the build is no business of the package.
if ! cmake --build "$build" -j "${JOBS:-2}" --target marvolettiskand marvolettiskand-cli marv_manuals \
    >"$work/build.log" 2>&1; then
    tail -30 "$work/build.log"
    fail "build"
    finish
fi
rm -f "$build"/${package}_*.deb
if ! (cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack"
    finish
fi
deb=$(ls "$build"/${package}_*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
    fail "cpack made ${package}_*.deb"
    finish
fi
pass "cpack made $(basename "$deb")"

# lintian as Debian's archive reads a package: no error, no warning and no hardening tag may remain;
# what else it says (pedantic and informational tags) is shown.
lintian --pedantic --display-info "$deb" >"$work/lintian.txt" 2>&1
grep -v '^running with root privileges' "$work/lintian.txt" | sed 's/^/     lintian: /'
objections=$(grep -E '^(E|W): |hardening' "$work/lintian.txt")
if [ -z "$objections" ] && ! grep -q '^lintian: ' "$work/lintian.txt"; then
    pass "lintian --pedantic --display-info: no error, warning or hardening tag"
else
    fail "lintian objects" "$objections" "$(grep '^lintian: ' "$work/lintian.txt")"
fi

# Exactly these files, and nothing a dependency or a test framework might add.
expected="/usr/bin/marvolettiskand
/usr/bin/marvolettiskand-cli
/usr/share/applications/$app_id.desktop
/usr/share/bash-completion/completions/marvolettiskand-cli
/usr/share/doc/marvolettiskand/changelog.gz
/usr/share/doc/marvolettiskand/copyright
/usr/share/fish/vendor_completions.d/marvolettiskand-cli.fish
/usr/share/icons/hicolor/32x32/apps/marvolettiskand.png
/usr/share/icons/hicolor/scalable/apps/marvolettiskand.svg
/usr/share/kio/servicemenus/marvolettiskand.desktop
/usr/share/locale/de/LC_MESSAGES/marvolettiskand-cli.mo
/usr/share/locale/fr/LC_MESSAGES/marvolettiskand-cli.mo
/usr/share/man/man1/marvolettiskand-cli.1.gz
/usr/share/man/man1/marvolettiskand.1.gz
/usr/share/metainfo/$app_id.metainfo.xml
/usr/share/nemo/actions/marvolettiskand.nemo_action
/usr/share/zsh/vendor-completions/_marvolettiskand-cli"
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort)
if [ "$actual" = "$expected" ]; then
    pass "the package holds exactly the programs, icons, desktop entry, folder actions, metainfo, catalogues and manuals"
else
    fail "the package's files" "expected and found differ:"
    diff <(echo "$expected") <(echo "$actual") | sed 's/^/     | /'
fi

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
if [ "$(field Package)" = "$package" ] && [ "$(field Version)" = 1.0 ] && [ "$(field Section)" = utils ] \
    && [ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ]; then
    pass "control fields: package, version 1.0, section utils, maintainer, description"
else
    fail "control fields" "$(dpkg-deb -f "$deb")"
fi
# libqt6widgets6 and libc6 come from dpkg-shlibdeps, the font from the settings.
dependency_names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
missing_dependencies=""
for dependency in libc6 libstdc++6 libqt6widgets6 fonts-dejavu-core; do
    grep -qxF "$dependency" <<<"$dependency_names" || missing_dependencies+=" $dependency"
done
if [ -z "$missing_dependencies" ]; then
    pass "dependencies computed from the binaries, plus the font"
else
    fail "dependencies lack:$missing_dependencies" "Depends: $depends"
fi

if grep -qE '(^|, )qt6-wayland($|[ ,])' <<<"$(field Recommends)"; then
    pass "recommends qt6-wayland, the window's Wayland platform"
else
    fail "Recommends lacks qt6-wayland" "Recommends: $(field Recommends)"
fi

# The metainfo seen together with the rest of the package: its launchable must name the desktop entry.
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
check "appstreamcli validate-tree on the unpacked package" appstreamcli validate-tree --no-net "$work/unpacked"

# --- install -----------------------------------------------------------------------------------------------
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    echo "note: $package was installed already; it is replaced by this build and removed at the end"
fi
installed_by_us=1
if ! apt-get install -y -q -o DPkg::Lock::Timeout=300 --reinstall "$deb" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    fail "apt-get install $(basename "$deb")"
    finish
fi
pass "apt-get install $(basename "$deb")"
dpkg -L "$package" | sort >"$work/owned"

# --- the command-line program ------------------------------------------------------------------------------
cli=/usr/bin/marvolettiskand-cli
version_line=$("$cli" --version 2>&1 | head -1)
if [ "$version_line" = "marvolettiskand-cli (Marvolettiskand) 1.0" ] && "$cli" --help | head -1 | grep -q "^Usage: marvolettiskand-cli "; then
    pass "installed marvolettiskand-cli: --version and --help in the GNU form"
else
    fail "installed marvolettiskand-cli: --version / --help" "--version said: $version_line"
fi

# Its catalogues where gettext looks for them once installed; the locale itself need not be installed.
french=$(LC_ALL=fr_FR.UTF-8 LANGUAGE= "$cli" x 2>&1)
if grep -qF "opérande REPLACE manquant après « x »" <<<"$french" \
    && [ "$(LC_ALL=C "$cli" x 2>&1 | head -1)" = "marvolettiskand-cli: missing operand REPLACE after 'x'" ]; then
    pass "installed marvolettiskand-cli: French from the installed catalogue, English under C"
else
    fail "installed marvolettiskand-cli's catalogues" "under fr_FR.UTF-8 it said: $french"
fi

# Completion as a user's shells find it once the package is installed.
if "$(dirname "$0")/../cli/completion_test.sh" /usr/bin >"$work/out" 2>&1; then
    pass "shell completion of the installed program in bash, fish and zsh"
else
    fail "shell completion of the installed program"
    sed 's/^/     | /' "$work/out"
fi

tree="$work/tree"
mkdir "$tree"
printf 'one' >"$tree/IMG_0001.JPG"
printf 'two' >"$tree/IMG_0002.JPG"
printf 'keep' >"$tree/notes.txt"
if "$cli" -C "$tree" -m '*.JPG' IMG_ img- >"$work/out" 2>&1 \
    && [ "$(cat "$tree/img-0001.JPG" 2>/dev/null)" = one ] && [ "$(cat "$tree/img-0002.JPG" 2>/dev/null)" = two ] \
    && [ ! -e "$tree/IMG_0001.JPG" ] && [ "$(cat "$tree/notes.txt")" = keep ]; then
    pass "installed marvolettiskand-cli renames the listed files"
else
    fail "installed marvolettiskand-cli renames the listed files" "$(cat "$work/out")" "$(ls -1 "$tree")"
fi

# A taken name ends the batch and both files keep their contents.
clash="$work/clash"
mkdir "$clash"
printf 'first' >"$clash/a1.txt"
printf 'second' >"$clash/a2.txt"
"$cli" -C "$clash" 1 2 >"$work/out" 2>&1
status=$?
if [ "$status" = 1 ] && grep -q "a1.txt -> a2.txt: I/O error 183\." "$work/out" \
    && [ "$(cat "$clash/a1.txt")" = first ] && [ "$(cat "$clash/a2.txt")" = second ]; then
    pass "installed marvolettiskand-cli never overwrites: exit 1, \"I/O error 183.\", both files intact"
else
    fail "installed marvolettiskand-cli on a taken name" "exit status $status" "$(cat "$work/out")"
fi

# --- the window --------------------------------------------------------------------------------------------
# On a virtual X server: the installed program must open its main window and end with 0 on File > Exit.
. "$(dirname "$0")/../support/xvfb.sh"
# Starts the installed program and waits for its main window (sets window, main).
start_window() {
    (cd "$tree" && exec /usr/bin/marvolettiskand) >"$work/window.log" 2>&1 &
    window=$!
    main=
    for _ in $(seq 300); do
        main=$(xdotool search --onlyvisible --name '^Marvolettiskand$' 2>/dev/null | head -1)
        if [ -n "$main" ] || ! kill -0 "$window" 2>/dev/null; then break; fi
        sleep 0.1
    done
}
# The current directory of a running program: the folder its window lists.
folder_of() { readlink "/proc/$1/cwd"; }
# Waits until process $1 has gone (not necessarily a child of this shell).
wait_gone() {
    for _ in $(seq 300); do
        [ -d "/proc/$1" ] || return 0
        sleep 0.1
    done
    return 1
}
# A window opened on a folder, by the command line (beside a Qt option) and by gio launch through the
# installed desktop entry, as a file manager's "Open With" does; each is then closed by File > Exit.
check_start_folders() {
    local sub="$tree/Day 1" pid shown
    mkdir "$sub"
    printf 'three' >"$sub/IMG_0003.JPG"
    (cd / && exec /usr/bin/marvolettiskand -platform xcb "$sub/IMG_0003.JPG") >"$work/window.log" 2>&1 &
    window=$!
    main=
    for _ in $(seq 300); do
        main=$(xdotool search --onlyvisible --name '^Marvolettiskand$' 2>/dev/null | head -1)
        if [ -n "$main" ] || ! kill -0 "$window" 2>/dev/null; then break; fi
        sleep 0.1
    done
    shown=$(folder_of "$window")
    if [ -n "$main" ] && [ "$shown" = "$sub" ]; then
        xdotool windowfocus --sync "$main" key --delay 60 alt+f Down Return
        if wait_gone "$window" && wait "$window"; then
            pass "marvolettiskand -platform xcb FILE opens the file's folder and ends with 0"
        else
            fail "marvolettiskand -platform xcb FILE did not end with 0 on File > Exit" "$(cat "$work/window.log")"
        fi
    else
        fail "marvolettiskand -platform xcb FILE: window ${main:-missing}, folder '$shown', not '$sub'" \
            "$(cat "$work/window.log")"
    fi
    kill "$window" 2>/dev/null
    wait "$window" 2>/dev/null

    # gio starts the program itself and returns: the window tells its process.
    if ! (cd / && gio launch "/usr/share/applications/$app_id.desktop" "$sub") >"$work/gio.log" 2>&1; then
        fail "gio launch $app_id.desktop FOLDER" "$(cat "$work/gio.log")"
        return
    fi
    main=
    for _ in $(seq 300); do
        main=$(xdotool search --onlyvisible --name '^Marvolettiskand$' 2>/dev/null | head -1)
        [ -n "$main" ] && break
        sleep 0.1
    done
    pid=$( [ -n "$main" ] && xdotool getwindowpid "$main" 2>/dev/null)
    if [ -z "$pid" ]; then
        fail "gio launch $app_id.desktop FOLDER showed no window" "$(cat "$work/gio.log")"
        return
    fi
    shown=$(folder_of "$pid")
    xdotool windowfocus --sync "$main" key --delay 60 alt+f Down Return
    if ! wait_gone "$pid"; then
        kill "$pid"
        fail "the program gio launched did not end on File > Exit"
    elif [ "$shown" = "$sub" ]; then
        pass "gio launch with the installed desktop entry opens the folder handed to it"
    else
        fail "gio launch $app_id.desktop FOLDER opened '$shown', not '$sub'" "$(cat "$work/gio.log")"
    fi
}
if marv_start_xvfb "$work" 2>"$work/xvfb.err"; then
    start_window
    if [ -n "$main" ]; then
        # Alt+F opens the menu on its first item, Preview...; Exit is next.
        xdotool windowfocus --sync "$main" key --delay 60 alt+f Down Return
        for _ in $(seq 300); do
            kill -0 "$window" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$window" 2>/dev/null; then
            kill "$window"
            wait "$window" 2>/dev/null
            fail "installed marvolettiskand did not end on File > Exit" "$(cat "$work/window.log")"
        elif wait "$window"; then
            pass "installed marvolettiskand opens its window and ends with 0 on File > Exit"
        else
            fail "installed marvolettiskand ended with $? on File > Exit" "$(cat "$work/window.log")"
        fi
    else
        kill "$window" 2>/dev/null
        wait "$window" 2>/dev/null
        fail "installed marvolettiskand showed no window" "$(cat "$work/window.log")"
    fi
    if [ -n "$main" ]; then
        check_start_folders
    fi
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
else
    echo "skip the window: no X client could reach a fresh Xvfb here"
    sed 's/^/     | /' "$work/xvfb.err"
fi

# --- the desktop files -------------------------------------------------------------------------------------
check "desktop-file-validate" desktop-file-validate "/usr/share/applications/$app_id.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
if grep -qx "Exec=marvolettiskand %f" "/usr/share/applications/$app_id.desktop" \
    && grep -qx "MimeType=inode/directory;" "/usr/share/applications/$app_id.desktop" \
    && grep -qx "Icon=marvolettiskand" "/usr/share/applications/$app_id.desktop" \
    && grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "/usr/share/metainfo/$app_id.metainfo.xml" \
    && file /usr/share/icons/hicolor/32x32/apps/marvolettiskand.png | grep -q "32 x 32, 4-bit colormap"; then
    pass "desktop entry, metainfo and the 32x32 16-colour icon agree"
else
    fail "desktop entry, metainfo and icon agree"
fi

# Every file manager's "Open With" on a folder asks the MIME database, which the package's trigger updated.
# (Read whole before it is searched: grep -q leaving early would end gio with SIGPIPE under pipefail.)
handlers=$(gio mime inode/directory 2>&1)
if grep -qF "$app_id.desktop" <<<"$handlers"; then
    pass "gio mime inode/directory offers the program"
else
    fail "gio mime inode/directory does not offer $app_id.desktop" "$handlers"
fi
for menu in /usr/share/kio/servicemenus/marvolettiskand.desktop /usr/share/nemo/actions/marvolettiskand.nemo_action; do
    if grep -qx "Name=Rename files with Marvolettiskand" "$menu" && grep -qE "^Exec=marvolettiskand %[fF]$" "$menu"; then
        pass "folder action $(basename "$menu") runs marvolettiskand on the folder"
    else
        fail "folder action $menu" "$(cat "$menu" 2>&1)"
    fi
done

# --- the licence ------------------------------------------------------------------------------------------
copyright=/usr/share/doc/$package/copyright
if head -1 "$copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    && grep -qx "License: GPL-3+" "$copyright" && grep -qF "/usr/share/common-licenses/GPL-3" "$copyright" \
    && grep -q "<project_license>GPL-3.0-or-later</project_license>" "/usr/share/metainfo/$app_id.metainfo.xml" \
    && grep -qF "License GPLv3+" <<<"$("$cli" --version)"; then
    pass "GPL-3.0-or-later in the machine-readable copyright file, the metainfo and --version"
else
    fail "the licence is not stated alike in the copyright file, the metainfo and --version"
fi
check "the changelog is Debian's and names this version" \
    bash -c "zcat /usr/share/doc/$package/changelog.gz | dpkg-parsechangelog -l - -S Version | grep -qx 1.0"

# --- the manuals -------------------------------------------------------------------------------------------
for page in marvolettiskand marvolettiskand-cli; do
    file=/usr/share/man/man1/$page.1.gz
    if ! text=$(MANWIDTH=100 LC_ALL=C.UTF-8 man --warnings -l "$file" 2>"$work/man.err"); then
        fail "man -l $file" "$(cat "$work/man.err")"
        continue
    fi
    if [ -s "$work/man.err" ]; then
        fail "man -l $file renders without warnings" "$(cat "$work/man.err")"
        continue
    fi
    lacking=""
    for phrase in "File not found" "Invalid filename" "Too many open files" "File access denied" \
        "Read beyond end of file" "Disk full" "Invalid numeric input" "I/O error N" "EXIT STATUS" \
        "Endless substitutions" "RENAME_NOREPLACE" "link(2)" "lstat(2)"; do
        grep -qF "$phrase" <<<"$text" || lacking+=" \"$phrase\""
    done
    if [ "$page" = marvolettiskand-cli ]; then
        for option in --directory --mask --lowercase --dry-run --verbose --null --help --version ENVIRONMENT \
            XDG_STATE_HOME; do
            grep -qF -- "$option" <<<"$text" || lacking+=" $option"
        done
    fi
    if [ -z "$lacking" ]; then
        pass "man -l $file renders, with the error texts, exit statuses and rules"
    else
        fail "man -l $file lacks:$lacking"
    fi
done
check "man finds marvolettiskand-cli(1) by name" man -w marvolettiskand-cli

# --- remove ------------------------------------------------------------------------------------------------
if ! apt-get remove -y -q -o DPkg::Lock::Timeout=300 "$package" >"$work/remove.log" 2>&1; then
    cat "$work/remove.log"
    fail "apt-get remove $package"
    finish
fi
installed_by_us=0
left=""
while IFS= read -r path; do
    [ "$path" = /. ] && continue
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        # A directory may stay while another package or another file needs it.
        if [ -z "$(ls -A "$path")" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
            left+=" $path/"
        fi
    elif [ -e "$path" ] || [ -L "$path" ]; then
        left+=" $path"
    fi
done <"$work/owned"
status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || echo not-installed)
if [ -z "$left" ] && [ "$status" = not-installed ]; then
    pass "apt-get remove leaves nothing of the package (dpkg status: $status)"
else
    fail "apt-get remove left something" "status: $status" "left:$left"
fi

finish
