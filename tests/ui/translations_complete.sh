#!/usr/bin/env bash
# The window's catalogues are complete and up to date: lupdate run over the window's sources changes
# neither catalogue (no text is missing, none is left over), and every message has its translation.
# The phrases of the layers below the window (core/Phrase.h) are part of it: every source there that
# makes one must be among PHRASE_SOURCES, the list both catalogues are made from.
# Usage: translations_complete.sh LUPDATE SOURCE_DIR PHRASE_SOURCES...
set -uo pipefail
lupdate=$1
source_dir=$(realpath "$2")
shift 2
phrase_sources=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/marv-translations.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
for file in $(grep -l 'MARV_PHRASE("' "$source_dir"/{core,sys,volumes,listing,batch}/*.cpp); do
    listed=no
    for source in "${phrase_sources[@]}"; do
        [ "$(realpath "$source")" = "$(realpath "$file")" ] && listed=yes
    done
    if [ "$listed" = no ]; then
        echo "FAIL ${file#"$source_dir"/} makes phrases but is not in MARV_PHRASE_SOURCES (batch/CMakeLists.txt)"
        failures=$((failures + 1))
    fi
done
for catalogue in "$source_dir"/translations/marvolettiskand_*.ts; do
    name=$(basename "$catalogue")
    cp "$catalogue" "$work/$name"
    # As the build's update_translations target runs it.
    if ! "$lupdate" -silent -no-obsolete -locations none -tr-function-alias QT_TR_NOOP+=MARV_PHRASE \
        "$source_dir"/ui/*.cpp "$source_dir"/ui/*.h "${phrase_sources[@]}" -ts "$work/$name" >"$work/lupdate.log" 2>&1; then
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
