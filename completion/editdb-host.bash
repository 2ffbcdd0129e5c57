# Tab completion of editdb-host's command line for bash (with the
# bash-completion package): options, files after the options that name
# one, plug-in names from the program's plug-in directory, and sqlite: and
# odbc: connection strings with their setting names.

# The plug-in directory of the program being completed, as its --help
# names it: the program finds it from its own place, so this follows a
# build tree or a moved tree as well as the installed one.
_editdb_host_plugin_dir() {
    local program=$1
    "$program" --help 2>/dev/null |
        sed -n 's/^Plug-ins named without a path are loaded from \(.*\)\.$/\1/p'
}

# Plug-in names (libNAME.so gives NAME) in that directory starting with $2.
_editdb_host_plugin_names() {
    local dir file name
    dir=$(_editdb_host_plugin_dir "$1")
    [[ -d $dir ]] || return 0
    for file in "$dir"/lib*.so; do
        [[ -e $file ]] || continue
        name=${file##*/lib}
        name=${name%.so}
        [[ $name == "$2"* ]] && printf '%s\n' "$name"
    done
}

# A connection string being typed: the provider's prefix, then after it
# the setting names of that provider (the last one after ';'), and a file
# after sqlite:'s Database=.
_editdb_host_connection() {
    local cur=$1 head setting
    case $cur in
        sqlite:* | odbc:*)
            head=${cur%"${cur##*[:;]}"}
            setting=${cur##*[:;]}
            if [[ $cur == sqlite:* && $setting == [Dd][Aa][Tt][Aa][Bb][Aa][Ss][Ee]=* ]]; then
                local file
                while IFS= read -r file; do
                    COMPREPLY+=("$head${setting%%=*}=$file")
                done < <(compgen -f -- "${setting#*=}")
            elif [[ $cur == sqlite:* ]]; then
                COMPREPLY=($(compgen -P "$head" -W 'Database= BusyTimeout= MaxPageCount=' -- "$setting"))
            else
                COMPREPLY=($(compgen -P "$head" -W 'DSN= Driver= Server= Port= Database= UID= PWD=' -- "$setting"))
            fi
            compopt -o nospace
            ;;
        *)
            _filedir
            COMPREPLY+=($(compgen -W 'sqlite: odbc:' -- "$cur"))
            [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *: ]] && compopt -o nospace
            ;;
    esac
}

_editdb_host() {
    local cur prev words cword split
    _init_completion -s -n : || return

    case $prev in
        --undo-file | --backup | --revert | --show-undo | --connection-file)
            _filedir
            return
            ;;
        --text | --value)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--dry-run --transaction --rows --undo-file
            --revert --backup --show-undo --json --quiet --trace
            --connection-file --text --value --help --version --' -- "$cur"))
        return
    fi

    # Which positional argument this is: PLUGIN, then CONNECTION; a revert
    # takes no PLUGIN, and --connection-file no CONNECTION.
    local i position=0 reverting=false from_file=false
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --revert) reverting=true; ((i++)) ;;
            --connection-file) from_file=true; ((i++)) ;;
            --undo-file | --backup | --show-undo | --text | --value) ((i++)) ;;
            -*) ;;
            *) ((position++)) ;;
        esac
    done
    $reverting && ((position++))

    if ((position == 0)); then
        COMPREPLY=($(_editdb_host_plugin_names "${words[0]}" "$cur"))
        _filedir so
    elif ((position == 1)) && ! $from_file; then
        _editdb_host_connection "$cur"
    fi
    __ltrim_colon_completions "$cur"
} &&
    complete -F _editdb_host editdb-host
