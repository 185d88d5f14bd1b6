#!/usr/bin/env bash
# The command line's catalogues are complete and match the sources: every message has a translation,
# none fuzzy (msgfmt --statistics); xgettext, run over the program's sources as the build's
# update_cli_translations target runs it, finds no text the catalogue lacks, and the catalogue holds no
# text the sources no longer have.
# Usage: translations_complete.sh SOURCE_DIR XGETTEXT_ARGUMENTS... -- SOURCES...
set -uo pipefail
source_dir=$(realpath "$1"); shift
arguments=()
while [ "$1" != -- ]; do arguments+=("$1"); shift; done
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/marv-cli-translations.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
if ! xgettext "${arguments[@]}" -o "$work/template.pot" "$@" 2>"$work/xgettext.log"; then
    echo "FAIL xgettext failed:"; sed 's/^/     | /' "$work/xgettext.log"
    exit 1
fi
for catalogue in "$source_dir"/translations/marvolettiskand-cli_*.po; do
    name=$(basename "$catalogue")
    problems=0
    if ! LC_ALL=C msgfmt --check --statistics -o /dev/null "$catalogue" >"$work/stats" 2>&1; then
        echo "FAIL $name: msgfmt --check refuses it:"; sed 's/^/     | /' "$work/stats"
        problems=1
    elif grep -qE 'untranslated|fuzzy' "$work/stats"; then
        echo "FAIL $name is not complete: $(cat "$work/stats")"
        problems=1
    fi
    if ! msgcmp "$catalogue" "$work/template.pot" >"$work/missing" 2>&1; then
        echo "FAIL $name lacks texts of the sources (run the update_cli_translations target):"
        sed 's/^/     | /' "$work/missing"
        problems=1
    fi
    if ! msgcmp --use-untranslated "$work/template.pot" "$catalogue" >"$work/extra" 2>&1; then
        echo "FAIL $name holds texts the sources no longer have:"
        sed 's/^/     | /' "$work/extra"
        problems=1
    fi
    if [ "$problems" = 0 ]; then
        echo "ok   $name: $(cat "$work/stats")"
    fi
    failures=$((failures + problems))
done
[ "$failures" = 0 ]
