# bash completion for marvolettiskand-cli: its long options, read from the option lines of its own
# --help, and folders after -C and --directory. Loaded by bash-completion when the command is first
# completed.
_marvolettiskand_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -C | --directory)
            _filedir -d
            return
            ;;
        -m | --mask | --number)
            # A mask list and a counter are the user's own text.
            return
            ;;
        --case)
            COMPREPLY=($(compgen -W 'lower upper title' -- "$cur"))
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        # "  -C, --directory=DIR   ..." and "      --undo   ..." give "--directory=" and "--undo".
        COMPREPLY=($(compgen -W '$(LC_ALL=C "$1" --help 2>/dev/null |
            sed -n "s/^  \(-., \|    \)\(--[[:alnum:]-]*=\{0,1\}\).*/\2/p")' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    fi
    # SEARCH and REPLACE are texts, not files: nothing to offer.
} &&
    complete -F _marvolettiskand_cli marvolettiskand-cli
