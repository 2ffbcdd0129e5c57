#!/usr/bin/env bash
# Makes SQLite's amalgamation (sqlite3.c, sqlite3.h) for the Windows builds
# from Debian's own source package of the SQLite this machine has, with
# Debian's patches, so that Windows runs the same SQLite as Linux.
#
#   sqlite-source.sh DIR     leaves DIR/sqlite3.c and DIR/sqlite3.h
#
# The source comes through a private apt setup in DIR/apt: its own sources
# list (a deb-src line for each deb source the machine has configured), its
# own lists and cache. The machine's apt configuration is left untouched.
# Nothing is fetched again once DIR/sqlite3.c is there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

DIR="${1:?usage: sqlite-source.sh DIR}"
mkdir -p "$DIR"
DIR="$(cd "$DIR" && pwd)"
[ -f "$DIR/sqlite3.c" ] && [ -f "$DIR/sqlite3.h" ] && exit 0
ensure_packages dpkg-dev tcl gcc make

# One-line deb-src entries from the machine's deb entries, in either format.
deb_src_lines() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && uris != "") {
                    n = split(uris, u, " "); m = split(suites, s, " ")
                    for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
                        printf "deb-src %s%s %s %s\n", (signed != "" ? "[signed-by=" signed "] " : ""), u[i], s[j], components
                }
                types = uris = suites = components = signed = ""
            }
            /^[[:space:]]*$/ { flush(); next }
            /^#/ { next }
            { key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ /, "") }
            key == "Types" { types = $0 }
            key == "URIs" { uris = $0 }
            key == "Suites" { suites = $0 }
            key == "Components" { components = $0 }
            key == "Signed-By" { signed = $0 }
            key == "Enabled" && $0 == "no" { types = "" }
            END { flush() }
        ' "$file"
    done
}

apt_root="$DIR/apt"
mkdir -p "$apt_root/lists/partial" "$apt_root/cache/archives/partial" "$apt_root/sources.list.d"
deb_src_lines >"$apt_root/sources.list"
[ -s "$apt_root/sources.list" ] || { echo "sqlite-source.sh: no deb source is configured on this machine" >&2; exit 1; }
apt_options=(-o "APT::Sandbox::User=root" -o "Dir::Etc::SourceList=$apt_root/sources.list" -o "Dir::Etc::SourceParts=$apt_root/sources.list.d"
             -o "Dir::State::Lists=$apt_root/lists" -o "Dir::Cache=$apt_root/cache" -o "APT::Get::List-Cleanup=0")

version="$(dpkg-query -W -f='${Version}' "libsqlite3-dev:$(dpkg --print-architecture)")"
apt-get "${apt_options[@]}" -qq update
work="$DIR/source"
rm -rf "$work" && mkdir -p "$work"
(cd "$work" && apt-get "${apt_options[@]}" -qq source "sqlite3=$version" >/dev/null)
tree="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)"
[ -n "$tree" ] || { echo "sqlite-source.sh: apt-get source sqlite3=$version unpacked nothing" >&2; exit 1; }
# The parser is generated with the one option of Debian's that changes the
# grammar; cmake/WindowsSqlite.cmake compiles with the others.
(cd "$tree" && ./configure --quiet CFLAGS="-DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1" >/dev/null && make -s sqlite3.c >/dev/null)
cp "$tree/sqlite3.c" "$tree/sqlite3.h" "$DIR/"
echo "sqlite-source.sh: SQLite $version amalgamation in $DIR" >&2
