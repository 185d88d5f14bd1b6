#!/usr/bin/env bash
# The window's catalogues are complete and up to date: lupdate run over the window's sources changes
# neither catalogue (no text is missing, none is left over), and every message has its translation.
# Usage: translations_complete.sh LUPDATE SOURCE_DIR
set -uo pipefail
lupdate=$1
source_dir=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/marv-translations.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
for catalogue in "$source_dir"/translations/marvolettiskand_*.ts; do
    name=$(basename "$catalogue")
    cp "$catalogue" "$work/$name"
    # As the build's update_translations target runs it.
    if ! "$lupdate" -silent -no-obsolete -locations none "$source_dir"/ui/*.cpp "$source_dir"/ui/*.h \
        -ts "$work/$name" >"$work/lupdate.log" 2>&1; then
        echo "FAIL $name: lupdate failed"; sed 's/^/     | /' "$work/lupdate.log"
        failures=$((failures + 1))
        continue
    fi
    if ! diff -u "$catalogue" "$work/$name" >"$work/diff"; then
        echo "FAIL $name is not what lupdate makes of the sources (run the update_translations target):"
        sed 's/^/     | /' "$work/diff"
        failures=$((failures + 1))
    elif grep -qE 'type="(unfinished|vanished|obsolete)"' "$catalogue"; then
        echo "FAIL $name has messages without a translation:"
        grep -B2 -E 'type="(unfinished|vanished|obsolete)"' "$catalogue" | sed 's/^/     | /'
        failures=$((failures + 1))
    else
        echo "ok   $name: $(grep -c '<message>' "$catalogue") messages, every one translated"
    fi
done
[ "$failures" = 0 ]
