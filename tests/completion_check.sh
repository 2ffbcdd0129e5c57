#!/usr/bin/env bash
# Runs the bash completion of editdb-host in bash, as Tab would, for a few
# command lines of each kind, against the program of this build.
#   completion_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build_dir="$1" source_dir="$2"
helpers=/usr/share/bash-completion/bash_completion
[ -r "$helpers" ] || { echo "bash-completion is not installed: $helpers"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
touch shop.db libmyfix.so notes.txt
mkdir sub
touch sub/a.db sub/b.db
# The program in a tree of its own, whose plug-in directory also holds a
# directory named like a plug-in library.
mkdir -p tree/bin tree/lib/editdb/libdirplug.so
cp "$build_dir/bin/editdb-host" tree/bin/
ln -s "$build_dir"/lib/libeditdb-dataaccess.so* tree/lib/
ln -s "$build_dir/lib/editdb/libgzs007fix.so" tree/lib/editdb/

fail() { echo "FAILED: $*" >&2; exit 1; }

# complete LINE POINT: runs the completion with the cursor at POINT in LINE,
# its words split as readline splits them (at blanks, and a run of
# COMP_WORDBREAKS characters such as ':' and '=' is a word of its own, but
# not within quotes or after a backslash), and prints what each reply makes
# of the shell word before the cursor once readline has put it in place of
# the text after the last break character (or after an opening quote). A
# sole reply is followed, as readline does, by the closing quote and,
# unless the completion asked for -o nospace, a space. Sorted.
complete_line() {
    bash -c '
        source "$1"; source "$2"; line=$3 point=$4
        nospace=false
        compopt() { [[ " $* " == *" -o nospace "* ]] && nospace=true; return 0; }
        breaks=$COMP_WORDBREAKS squote=$(printf "\047")
        # split TEXT: its words in split_words, the last one that is being
        # typed ("" after a blank or a break); where that one starts in
        # split_start, and the quote left open in split_quote.
        split() {
            local text=$1 word= kind= escaped=false i c
            split_words=() split_start=0 split_quote=
            for ((i = 0; i < ${#text}; i++)); do
                c=${text:i:1}
                if $escaped || [[ -n $split_quote ]]; then
                    word+=$c; escaped=false
                    [[ $c == "$split_quote" ]] && split_quote=
                    continue
                fi
                local now=text
                [[ $c == " " ]] && now=blank
                [[ $c != [\\\"$squote] && $breaks == *"$c"* && $now != blank ]] && now=break
                if [[ $now != "$kind" || $now == blank ]]; then
                    [[ -n $word ]] && split_words+=("$word")
                    word= split_start=$((i + 1))
                    [[ $now == text ]] && split_start=$i
                fi
                kind=$now
                [[ $now == blank ]] && continue
                word+=$c
                [[ $now == text && $c == \\ ]] && escaped=true
                [[ $now == text && ( $c == \" || $c == "$squote" ) ]] && split_quote=$c
            done
            [[ -n $word ]] && split_words+=("$word")
            [[ -z $kind || $kind == blank ]] && split_words+=("")
        }
        split "${line:0:point}"
        COMP_WORDS=("${split_words[@]}") COMP_CWORD=$((${#split_words[@]} - 1))
        start=$split_start quote=$split_quote
        # The word at the cursor goes on after it; the words after follow.
        if ((point < ${#line})); then
            split "${line:point}"
            [[ -z ${split_words[-1]} ]] && unset "split_words[-1]"
            if [[ ${line:point:1} != " " ]]; then
                COMP_WORDS[COMP_CWORD]+=${split_words[0]}
                split_words=("${split_words[@]:1}")
            fi
            COMP_WORDS+=("${split_words[@]}")
        fi
        COMP_LINE=$line COMP_POINT=$point
        # Readline replaces from after an opening quote, not from the quote.
        [[ -n $quote ]] && start=$((start + 1))
        before=${line:0:point}
        shell_word=${before##* }
        kept=${before:$((point - ${#shell_word})):$((start - point + ${#shell_word}))}
        _editdb_host
        if ((${#COMPREPLY[@]} == 1)); then
            suffix=$quote; $nospace || suffix+=" "
            printf "%s\n" "$kept${COMPREPLY[0]}$suffix"
        else
            for reply in "${COMPREPLY[@]}"; do printf "%s\n" "$kept$reply"; done
        fi' \
        bash "$helpers" "$source_dir/completion/editdb-host.bash" "$1" "$2" | sort
}

host="$work/tree/bin/editdb-host"
# check LINE EXPECTED...: Tab in "editdb-host LINE", at its '|' or at its
# end, makes the word before the cursor each of EXPECTED (a trailing space:
# the word is complete).
check() {
    local line="$host $1"; shift
    local point=${#line}
    if [[ $line == *"|"* ]]; then
        point=${line%%"|"*}; point=${#point}
        line=${line/"|"/}
    fi
    local actual expected
    actual="$(complete_line "$line" "$point")"
    expected="$(printf '%s\n' "$@" | sed '/^$/d' | sort)"
    [ "$actual" = "$expected" ] && return
    echo "FAILED: Tab at $point in $line gives:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected" >&2
    failures=$((failures + 1))
}
failures=0

# Options, and the file after an option that takes one; nothing after --text.
check '--tr' --trace --transaction
check '--js' '--json '
check '--backup sh' 'shop.db '
check '--backup=sh' '--backup=shop.db '
check '--text sh'
# A plug-in: the names in the plug-in directory, then library files here;
# a directory named like a library is none.
check 'gz' 'gzs007fix '
check 'libm' 'libmyfix.so '
check 'dirp'
# The connection: a provider prefix (in any case) or a file, then the
# provider's settings, each relative to what readline replaces.
check 'gzs007fix sq' 'sqlite:'
check 'gzs007fix SQ' 'SQlite:'
check 'gzs007fix sh' 'shop.db '
check 'gzs007fix sqlite:' sqlite:BusyTimeout= sqlite:Database= sqlite:MaxPageCount=
check 'gzs007fix SQLite:Data' 'SQLite:Database='
check 'gzs007fix sqlite:Database=sh' 'sqlite:Database=shop.db '
check 'gzs007fix sqlite:Database=su' 'sqlite:Database=sub/'
check 'gzs007fix sqlite:Database=sub/' 'sqlite:Database=sub/a.db' 'sqlite:Database=sub/b.db'
check 'gzs007fix sqlite:Database=shop.db\;Bu' 'sqlite:Database=shop.db\;BusyTimeout='
check 'gzs007fix odbc:D' odbc:DSN= odbc:Database= odbc:Driver=
check 'gzs007fix odbc:Driver=SQLite3\;Da' 'odbc:Driver=SQLite3\;Database='
# Quoted, as the README writes connection strings: the same settings. A
# sole reply that needs more is offered as what continues it, so that the
# quote stays open behind it; readline closes it behind an ODBC setting,
# whose values the completion does not know.
check 'gzs007fix "sqlite:Database=sh' '"sqlite:Database=shop.db" '
check "gzs007fix 'odbc:Driver=SQLite3;Dr" "'odbc:Driver=SQLite3;Driver='"
check 'gzs007fix "sqlite:Database=su' '"sqlite:Database=sub/a.db' '"sqlite:Database=sub/b.db'
check 'gzs007fix "sqlite:Database=sub/a' '"sqlite:Database=sub/a.db" '
check 'gzs007fix "sq' '"sqlite:BusyTimeout=' '"sqlite:Database=' '"sqlite:MaxPageCount='
check 'gzs007fix "sh' '"shop.db" '
# A revert takes no plug-in: its first argument is the connection, with its
# file after a space or after '='. --connection-file stands for the
# connection, --show-undo FILE for everything.
check '--revert fix.undo sh' 'shop.db '
check '--revert=fix.undo sh' 'shop.db '
check '--revert=fix.undo sq' 'sqlite:'
check '--connection-file=f gzs007fix '
check '--connection-file f gzs007fix '
check '--show-undo fix.undo '
check '--show-undo=fix.undo '
# With the cursor inside the line, the words after it count for nothing.
check 'gz| shop.db' 'gzs007fix '
check 'gzs007fix sqlite:Data| --trace' 'sqlite:Database='
check '--revert=fix.undo sq| --json' 'sqlite:'
((failures == 0)) || fail "$failures command lines"
echo "the completion offers what each command line needs"
