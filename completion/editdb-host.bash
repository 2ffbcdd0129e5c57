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

# Plug-in names (libNAME.so gives NAME) in that directory starting with $2;
# a directory named like a library is no plug-in.
_editdb_host_plugin_names() {
    local dir file name
    dir=$(_editdb_host_plugin_dir "$1")
    [[ -d $dir ]] || return 0
    for file in "$dir"/lib*.so; do
        [[ -f $file ]] || continue
        name=${file##*/lib}
        name=${name%.so}
        [[ $name == "$2"* ]] && printf '%s\n' "$name"
    done
}

# Files and folders starting with $1, a folder with a '/' after it, for the
# file inside a connection string (no -o filenames there: readline would
# quote the string's ':', '=' and ';').
_editdb_host_paths() {
    local path
    while IFS= read -r path; do
        [[ -d $path ]] && path+=/
        printf '%s\n' "$path"
    done < <(compgen -f -- "$1")
}

# Whole words a connection string being typed ($1, without a quote) can
# become: a provider's prefix (in any case, as the program takes it), then
# the provider's setting names (the last setting after ';'), and a file
# after sqlite:'s Database=.
_editdb_host_connection_words() {
    local cur=$1 head setting prefix path
    if [[ $cur != *:* ]]; then
        for prefix in sqlite: odbc:; do
            [[ $prefix == "${cur,,}"* ]] && printf '%s\n' "$cur${prefix:${#cur}}"
        done
        return 0
    fi
    head=${cur%"${cur##*[:;]}"}
    setting=${cur##*[:;]}
    case ${cur%%:*} in
        [Ss][Qq][Ll][Ii][Tt][Ee])
            if [[ ${setting,,} == database=* ]]; then
                while IFS= read -r path; do
                    printf '%s\n' "$head${setting%%=*}=$path"
                done < <(_editdb_host_paths "${setting#*=}")
            else
                compgen -P "$head" -W 'Database= BusyTimeout= MaxPageCount=' -- "$setting"
            fi
            ;;
        [Oo][Dd][Bb][Cc])
            compgen -P "$head" -W 'DSN= Driver= Server= Port= Database= UID= PWD=' -- "$setting"
            ;;
    esac
    return 0
}

# The connection word $1 as the command line holds it: unquoted, readline
# replaces only what follows its last ':' or '=' (both in COMP_WORDBREAKS),
# so the replies drop what precedes it; after an opening quote it replaces
# all after the quote. Nothing is offered as a file alone once the word has
# a provider's prefix; no space follows a reply that needs more.
_editdb_host_connection() {
    local cur=$1 quote='' word reply
    if [[ $cur == [\"\']* ]]; then
        quote=${cur:0:1}
        cur=${cur:1}
    fi
    [[ $cur == *:* ]] || _filedir
    local words=() more=()
    mapfile -t words < <(_editdb_host_connection_words "$cur")
    # After an opening quote readline closes the quote behind a sole reply,
    # -o nospace or not. A sole reply that needs more (a provider's prefix,
    # sqlite:'s Database=, a folder) is therefore offered as the several
    # words that continue it, whose common start, the reply, readline
    # inserts with the quote left open.
    if [[ -n $quote && ${#words[@]} -eq 1 && ${words[0]} == *[:=/] ]]; then
        mapfile -t more < <(_editdb_host_connection_words "${words[0]}")
        ((${#more[@]} > 1)) && words=("${more[@]}")
    fi
    local kept=${cur%"${cur##*[:=]}"}
    [[ -n $quote ]] && kept=
    for word in "${words[@]}"; do
        COMPREPLY+=("${word#"$kept"}")
    done
    for reply in "${COMPREPLY[@]}"; do
        [[ $reply == *[:=/] ]] && compopt -o nospace
    done
    return 0
}

_editdb_host() {
    local cur prev words cword split
    _init_completion -s -n := || return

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
    # takes no PLUGIN, --connection-file no CONNECTION, and --show-undo
    # neither. An option's FILE is the next word or follows its '='.
    local i position=0 reverting=false from_file=false showing=false
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --revert) reverting=true; ((i++)) ;;
            --revert=*) reverting=true ;;
            --connection-file) from_file=true; ((i++)) ;;
            --connection-file=*) from_file=true ;;
            --show-undo) showing=true; ((i++)) ;;
            --show-undo=*) showing=true ;;
            --undo-file | --backup | --text | --value) ((i++)) ;;
            -*) ;;
            *) ((position++)) ;;
        esac
    done
    $showing && return
    $reverting && ((position++))

    if ((position == 0)); then
        mapfile -t COMPREPLY < <(_editdb_host_plugin_names "${words[0]}" "$cur")
        _filedir so
        __ltrim_colon_completions "$cur"
    elif ((position == 1)) && ! $from_file; then
        _editdb_host_connection "$cur"
    fi
} &&
    complete -F _editdb_host editdb-host
