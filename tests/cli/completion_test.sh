#!/usr/bin/env bash
# Shell completion of marvolettiskand-cli in bash (through bash-completion, compgen and complete -p),
# fish (complete -C) and zsh (compinit registers it): every option of --help is offered, folders and
# only folders after -C and --directory, nothing for a mask list or for SEARCH and REPLACE.
# Usage: completion_test.sh BIN_DIR [COMPLETION_DIR]
#   BIN_DIR holds marvolettiskand-cli; COMPLETION_DIR the three files as the source tree has them
#   (marvolettiskand-cli.bash, _marvolettiskand-cli, marvolettiskand-cli.fish). Without it, the
#   installed files are used from where Debian's shells look for them, as a user's shell finds them.
set -uo pipefail
export LC_ALL=C.UTF-8
bin=$(realpath "$1")
source_dir=${2:+$(realpath "$2")}
export PATH="$bin:$PATH"
work=$(mktemp -d "${TMPDIR:-/tmp}/marv-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
ok() { echo "ok   $1"; }
fail() { echo "FAIL $1" >&2; shift; printf '     | %s\n' "$@" >&2; failures=$((failures + 1)); }

mkdir "$work/tree" "$work/tree/Trip" "$work/tree/Trip 2" "$work/tree/Trop"
touch "$work/tree/Tripfile" "$work/tree/IMG_0001.JPG"
# The long options as --help lists them (with "=" for those that take a value).
long_options=$(marvolettiskand-cli --help | grep -oE '^ +(-., )?--[a-z0-9-]+=?' | grep -oE -- '--[a-z0-9-]+=?' | sort)
[ -n "$long_options" ] || fail "no options in marvolettiskand-cli --help"

# --- bash ----------------------------------------------------------------------------------------------
if [ -n "$source_dir" ]; then
    load=". '$source_dir/marvolettiskand-cli.bash'"
else
    load="__load_completion marvolettiskand-cli"
fi
# Runs the completion function on a command line, its words split as bash splits them (at blanks, and
# "=" as a word of its own, from COMP_WORDBREAKS); prints one candidate a line.
bash_complete() { # line
    (cd "$work/tree" && bash --norc --noprofile -c '
        . /usr/share/bash-completion/bash_completion
        '"$load"'
        read -ra blank_separated <<<"$1"
        [[ $1 == *" " ]] && blank_separated+=("")
        words=()
        for word in "${blank_separated[@]}"; do
            while [[ $word == *=* ]]; do
                [ -n "${word%%=*}" ] && words+=("${word%%=*}")
                words+=("=")
                word=${word#*=}
            done
            [[ -n $word || ${#words[@]} -eq 0 || ${words[-1]} != "=" ]] && words+=("$word")
        done
        COMP_WORDS=("${words[@]}")
        COMP_CWORD=$((${#words[@]} - 1))
        COMP_LINE=$1
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        _marvolettiskand_cli marvolettiskand-cli "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}" 2>/dev/null
        printf "%s\n" "${COMPREPLY[@]}"' bash "$@" | sed '/^$/d' | sort)
}

registered=$(cd "$work/tree" && bash --norc --noprofile -c ". /usr/share/bash-completion/bash_completion; $load; complete -p marvolettiskand-cli" 2>&1)
if [ "$registered" = "complete -F _marvolettiskand_cli marvolettiskand-cli" ]; then
    ok "bash: complete -p marvolettiskand-cli names its function"
else
    fail "bash: complete -p marvolettiskand-cli" "$registered"
fi

# name | the command line | the candidates, ";"-separated, sorted
while IFS='|' read -r name line expected; do
    actual=$(bash_complete "$line" | paste -sd ';')
    if [ "$actual" = "$expected" ]; then
        ok "bash: $name"
    else
        fail "bash: $name" "expected: $expected" "offered:  $actual"
    fi
done <<CASES
every long option of --help|marvolettiskand-cli --|$(paste -sd ';' <<<"$long_options")
options by their beginning|marvolettiskand-cli --d|--directory=;--dry-run
options after other words|marvolettiskand-cli -l -C Trip --n|--no-journal;--null;--number=
folders after -C, not files|marvolettiskand-cli -C Tr|Trip;Trip 2;Trop
folders after --directory=|marvolettiskand-cli --directory=Tri|Trip;Trip 2
folders after --directory|marvolettiskand-cli -n --directory Trip|Trip;Trip 2
nothing for a mask list|marvolettiskand-cli -m IMG|
nothing for the search text|marvolettiskand-cli -C Trip IM|
CASES

# --- fish ----------------------------------------------------------------------------------------------
if command -v fish >/dev/null; then
    # fish's own set-up (which adds the vendor folders to fish_complete_path) runs; the user's does not.
    mkdir -p "$work/home/.config"
    fish_complete() { # command line
        local setup=""
        [ -n "$source_dir" ] && setup="set fish_complete_path '$work/fish' \$fish_complete_path;"
        (cd "$work/tree" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home" \
            fish -c "$setup complete -C '$1'" 2>&1) | cut -f1 | sort | paste -sd ';'
    }
    if [ -n "$source_dir" ]; then
        mkdir "$work/fish"
        cp "$source_dir/marvolettiskand-cli.fish" "$work/fish/"
    fi
    actual=$(fish_complete "marvolettiskand-cli --" | tr ';' '\n' | sort | paste -sd ';')
    expected=$(tr -d '=' <<<"$long_options" | sort | paste -sd ';')
    [ "$actual" = "$expected" ] && ok "fish: every long option of --help" \
        || fail "fish: every long option of --help" "expected: $expected" "offered:  $actual"
    actual=$(fish_complete "marvolettiskand-cli -C Tr")
    [ "$actual" = "Trip 2/;Trip/;Trop/" ] && ok "fish: folders after -C, not files" \
        || fail "fish: folders after -C" "offered: $actual"
    actual=$(fish_complete "marvolettiskand-cli --directory=Tri")
    [ "$actual" = "--directory=Trip 2/;--directory=Trip/" ] && ok "fish: folders after --directory=" \
        || fail "fish: folders after --directory=" "offered: $actual"
    actual=$(fish_complete "marvolettiskand-cli -C Trip IM")
    [ -z "$actual" ] && ok "fish: nothing for the search text" || fail "fish: files offered for SEARCH" "$actual"
else
    fail "fish is not installed"
fi

# --- zsh -----------------------------------------------------------------------------------------------
if command -v zsh >/dev/null; then
    zsh_file=${source_dir:+$source_dir/_marvolettiskand-cli}
    setup=""
    [ -n "$source_dir" ] && setup="fpath=('$source_dir' \$fpath);"
    registered=$(zsh -f -c "$setup autoload -Uz compinit; compinit -u -D; print -r -- \${_comps[marvolettiskand-cli]}" 2>&1)
    if [ "$registered" = "_marvolettiskand-cli" ]; then
        ok "zsh: compinit finds _marvolettiskand-cli"
    else
        fail "zsh: compinit does not register marvolettiskand-cli" "$registered"
    fi
    [ -n "$zsh_file" ] || zsh_file=$(zsh -f -c 'print -r -- ${^fpath}/_marvolettiskand-cli(N[1])')
    missing=""
    for option in $long_options; do
        grep -qF -- "$option" "$zsh_file" || missing+=" $option"
    done
    [ -z "$missing" ] && ok "zsh: every long option of --help" || fail "zsh: options missing:$missing"
    grep -qF "{-C+,--directory=}'[work in DIR]:directory:_files -/'" "$zsh_file" \
        && ok "zsh: folders after -C and --directory" || fail "zsh: -C does not complete folders"
else
    fail "zsh is not installed"
fi

[ "$failures" = 0 ]
