#!/usr/bin/env bash
# The bash completion offers every option --help lists, a folder after
# --download and the sources after --source. Usage: CompletionTest.sh PROGRAM COMPLETION_SCRIPT
set -euo pipefail
program=$1
source "$2"

complete_at() {  # the words typed so far; the last is being completed
    COMP_WORDS=(gleanwright-cli "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _gleanwright_cli
}

complete_at -
offered=" ${COMPREPLY[*]} "
listed=$("$program" --help | grep -oE '^ +-[-a-zA-Z,]+' | tr ',' '\n' | tr -d ' ')
[ -n "$listed" ] || { echo "no options found in --help"; exit 1; }
status=0
for option in $listed; do
    [[ $offered == *" $option "* ]] || { echo "not offered: $option"; status=1; }
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/pics"
touch "$folder/page.txt"
complete_at blog --download "$folder/p"
[ "${COMPREPLY[*]}" = "$folder/pics" ] || { echo "--download offered: ${COMPREPLY[*]}"; status=1; }
complete_at blog --source w
[ "${COMPREPLY[*]}" = "web" ] || { echo "--source offered: ${COMPREPLY[*]}"; status=1; }
exit $status
