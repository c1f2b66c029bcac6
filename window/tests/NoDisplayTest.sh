#!/usr/bin/env bash
# --help, --help-all and --version answer without a display: exit 0 and the
# text, never an abort for want of one. Usage: NoDisplayTest.sh PROGRAM VERSION
set -uo pipefail
program=$1
version=$2
status=0
run() {  # the arguments; sets out and code
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" 2>&1)
    code=$?
}
for option in --help -h --help-all; do
    run "$option"
    [ "$code" = 0 ] || { echo "$option: exit $code: $out"; status=1; }
    [[ $out == *"Usage: "*"--version"* ]] || { echo "$option: no usage: $out"; status=1; }
done
for option in --version -v; do
    run "$option"
    [ "$code" = 0 ] || { echo "$option: exit $code: $out"; status=1; }
    [ "$out" = "Gleanwright $version" ] || { echo "$option printed: $out"; status=1; }
done
exit $status
