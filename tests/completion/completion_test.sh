#!/bin/bash
# SPDX-License-Identifier: MIT
# completion_test.sh COMPLETION VARNHOLT_DIR: drives the completion function
# as bash does at a Tab, for each row of the table below, in a folder with
# one process file, and compares what it offers.
completion=$1
PATH=$(cd "$2" && pwd):$PATH
completion=$(cd "$(dirname "$completion")" && pwd)/$(basename "$completion")
[ -f /usr/share/bash-completion/bash_completion ] && . /usr/share/bash-completion/bash_completion
# shellcheck source=/dev/null
. "$completion"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir folder
printf '[SYSTEM]\r\nINDEX=0\r\n; COUNT=9 is a comment\r\nCOUNT=2\r\n  [ 0 ]  \r\nNAME=Setup\r\nREBOOT_COUNT = 1\r\n[1]\r\nnoequals\r\n' >run.ini
: >other.txt

failures=0
words() { printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' ' '; }
# complete_words EXPECTED MODE WORD...: completes the last WORD; MODE "exact"
# compares the whole list, "has" wants EXPECTED's words among the offers.
complete_words() {
  local expected=$1 mode=$2 got want word
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _varnholt varnholt "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  got=" $(words "${COMPREPLY[@]}")"
  # shellcheck disable=SC2086
  want=" $(words $expected)"
  if [ "$mode" = has ]; then
    for word in $expected; do
      case $got in *" $word "*) ;; *) want=missing ;; esac
    done
    [ "$want" != missing ] && return
  fi
  [ "$got" = "$want" ] && return
  echo "FAIL: varnholt ${*:2}: offered [$got], wanted ($mode) [$expected]"
  failures=$((failures + 1))
}

complete_words "show module progress status check get set --help --version" has varnholt ''
complete_words "status set show" has varnholt s
complete_words "--json" has varnholt show run.ini --
complete_words "--redayinstall --reboot-count --first-reboot-count" has varnholt progress run.ini --
complete_words "--reboot-count" exact varnholt progress run.ini --rebo
complete_words "" exact varnholt progress run.ini --redayinstall ''
complete_words "--reboot-count" exact varnholt progress run.ini --redayinstall 4 --rebo
complete_words "run.ini" exact varnholt check ru
complete_words "folder other.txt run.ini" exact varnholt show ''
complete_words "folder other.txt run.ini" exact varnholt status run.ini ''
complete_words "" exact varnholt status --set ''
complete_words "--json --set" has varnholt status run.ini --
complete_words "SYSTEM 0 1" exact varnholt get run.ini ''
complete_words "SYSTEM" exact varnholt set run.ini S
complete_words "INDEX COUNT" exact varnholt get run.ini system ''
complete_words "NAME REBOOT_COUNT" exact varnholt set --json run.ini 0 ''
complete_words "" exact varnholt get missing.ini ''
complete_words "" exact varnholt get run.ini 0 NAME ''
exit $((failures != 0))
