#!/bin/bash
# SPDX-License-Identifier: MIT
# completion_test.sh COMPLETION VARNHOLT_DIR: drives the completion function
# as bash does at a Tab, for each row of the tables below, in a folder with
# process files, and compares what it offers. Each row runs in a bash of its
# own under a deadline, so that a completion that hangs fails its row, and
# no row may run what a name holds: none may create the file "pwned".
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
PATH=$(cd "$2" && pwd):$PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir folder
printf '[SYSTEM]\r\nINDEX=0\r\n; COUNT=9 is a comment\r\nCOUNT=2\r\n  [ 0 ]  \r\nNAME=Setup\r\nREBOOT_COUNT = 1\r\n[1]\r\nnoequals\r\n' >run.ini
: >other.txt
: >folder/--odd.ini
cp run.ini 'folder/my run.ini'
# Names that the shell would expand, split, glob or run, or that would
# change the terminal, each a section of folder/h.ini.
hostile=('a:b' 'a=b' 'a(b' '$(touch pwned)' '`touch pwned`' '$HOME' '~root' '{a,b}'
  '$((1+1))' '*' 'my sec' $'tab\there' $'esc\e[31m' $'x\u202ey' "it's")
{
  printf '[SYSTEM]\n'
  printf '[%s]\n' "${hostile[@]}"
  printf '[my sec]\nK$(touch pwned)=1\n*=2\n'
  printf '[tab\there]\nINNER=3\n'
} >folder/h.ini
# A name longer than the 256 KiB of names the completion reads.
{
  printf '[SYSTEM]\n['
  head -c 300000 /dev/zero | tr '\0' L
  printf ']\n'
} >folder/long.ini
mkfifo folder/fifo.ini
ln -s /dev/zero folder/zero.ini

failures=0
# complete MODE LINE WORD REPLY...: completes LINE, typed up to its end, with
# WORD what bash hands over as the word to replace ($2). MODE "exact" wants
# the replies to be REPLY... (in any order, duplicates aside), "has" wants
# each REPLY among them.
complete() {
  local mode=$1 line=$2 word=$3 got want reply
  shift 3
  got=$(timeout -k 1 10 bash -c '
    [ -f /usr/share/bash-completion/bash_completion ] && . /usr/share/bash-completion/bash_completion
    . "$1"
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$2 COMP_POINT=${#2}
    _varnholt varnholt "$3" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort -u' _ "$completion" "$line" "$word")
  local status=$?
  want=$(printf '%s\n' "$@" | LC_ALL=C sort -u)
  if [ -e pwned ]; then
    echo "FAIL: [$line]: ran a command that a name holds"
    rm -f pwned
    failures=$((failures + 1))
  elif [ $status -ne 0 ]; then
    echo "FAIL: [$line]: exit $status$( ((status == 124)) && echo ': no answer within 10 s')"
    failures=$((failures + 1))
  elif [ "$mode" = has ]; then
    for reply; do
      grep -Fxq -- "$reply" <<<"$got" && continue
      echo "FAIL: [$line]: [$reply] not offered among [$got]"
      failures=$((failures + 1))
    done
  elif [ "$got" != "$want" ]; then
    echo "FAIL: [$line]: offered"$'\n'"$got"$'\n'"wanted"$'\n'"$want"
    failures=$((failures + 1))
  fi
}

# Verbs, options, files.
complete has 'varnholt ' '' show module progress status check get set list unset --help --version
complete exact 'varnholt s' s show status set
complete has 'varnholt show run.ini --' -- --json
complete has 'varnholt list run.ini --' -- --json --null
complete has 'varnholt progress run.ini --' -- --redayinstall --reboot-count --first-reboot-count
complete exact 'varnholt progress run.ini --rebo' --rebo --reboot-count
complete exact 'varnholt progress run.ini --redayinstall ' ''
complete exact 'varnholt progress run.ini --redayinstall 4 --rebo' --rebo --reboot-count
complete exact 'varnholt progress run.ini --redayinstall=4 --rebo' --rebo --reboot-count
complete exact 'varnholt check ru' ru run.ini
complete exact 'varnholt show ' '' folder other.txt run.ini
complete exact 'varnholt status run.ini ' '' folder other.txt run.ini
complete exact 'varnholt status --set ' ''
# Every FILE of show, check and status is a file; module's INDEX a module
# section; after "--", operands only.
complete exact 'varnholt show run.ini ' '' folder other.txt run.ini
complete exact 'varnholt check run.ini other.txt ' '' folder other.txt run.ini
complete exact 'varnholt module run.ini ' '' 0 1
complete exact 'varnholt module run.ini 0 ' ''
complete exact 'varnholt check -- --' --
complete exact 'varnholt show -- folder/--' folder/-- folder/--odd.ini
complete exact 'varnholt get -- run.ini ' '' SYSTEM 0 1
complete exact 'varnholt set --any-key run.ini ' '' SYSTEM 0 1
complete exact 'varnholt set run.ini 0 NAME ' ''
complete exact 'varnholt unset run.ini ' '' SYSTEM 0 1
complete exact 'varnholt unset run.ini system ' '' INDEX COUNT
complete exact 'varnholt watch run.ini folder ' '' folder other.txt run.ini
complete exact 'varnholt watch --stalled ' ''
complete has 'varnholt watch folder --' -- --follow --stalled
complete has 'varnholt status run.ini --' -- --json --set
complete exact 'varnholt metrics run.ini ' '' folder other.txt run.ini
complete exact 'varnholt metrics --output ' ''
complete exact 'varnholt metrics --output x.prom run.ini ' '' folder other.txt run.ini
complete has 'varnholt metrics run.ini --' -- --output
# Sections and keys, as the command lists them, compared ignoring case.
complete exact 'varnholt get run.ini ' '' SYSTEM 0 1
complete exact 'varnholt set run.ini S' S SYSTEM
complete exact 'varnholt list run.ini ' '' SYSTEM 0 1
complete exact 'varnholt unset run.ini 0 ' '' NAME REBOOT_COUNT
complete exact 'varnholt get run.ini system ' '' INDEX COUNT
complete exact 'varnholt set --json run.ini 0 ' '' NAME REBOOT_COUNT
complete exact "varnholt get 'folder/my run.ini' " '' SYSTEM 0 1
complete exact 'varnholt get folder/my\ run.ini 0 ' '' NAME REBOOT_COUNT
complete exact 'varnholt get missing.ini ' ''
complete exact 'varnholt get run.ini 0 NAME ' ''
complete exact 'varnholt list run.ini 0 ' ''
# What the command refuses offers nothing, at once: a FIFO that no one
# writes, a link to an endless device.
complete exact 'varnholt get folder/fifo.ini ' ''
complete exact 'varnholt get folder/zero.ini ' ''
complete exact 'varnholt get folder/zero.ini SYSTEM ' ''
# A name cut where the completion stops reading is not offered.
complete exact 'varnholt get folder/long.ini ' '' SYSTEM
# Hostile names, each offered as itself: quoted for the shell, control
# characters and bidirectional overrides escaped, nothing run.
complete exact 'varnholt get folder/h.ini ' '' SYSTEM 'a:b' 'a=b' 'a\(b' '\$\(touch\ pwned\)' \
  '\`touch\ pwned\`' '\$HOME' '\~root' '\{a\,b\}' '\$\(\(1+1\)\)' '\*' 'my\ sec' "tab\$'\\there'" \
  "esc\$'\\E[31m'" "x\$'\\342\\200\\256'y" "it\\'s"
complete exact 'varnholt get folder/h.ini $' '$' '\$\(touch\ pwned\)' '\$HOME' '\$\(\(1+1\)\)'
complete exact 'varnholt get folder/h.ini \`' '\`' '\`touch\ pwned\`'
complete exact 'varnholt get folder/h.ini ~' '~' '\~root'
complete exact 'varnholt get folder/h.ini {' '{' '\{a\,b\}'
complete exact 'varnholt get folder/h.ini *' '*' '\*'
complete exact 'varnholt get folder/h.ini t' 't' "tab\$'\\there'"
# The word as typed, dequoted: an escaped blank, a quote left open (which
# the reply replaces and closes), $'...'.
complete exact 'varnholt get folder/h.ini my\ ' 'my\ ' 'my\ sec'
complete exact "varnholt get folder/h.ini 'my" 'my' "'my sec'"
complete exact 'varnholt get folder/h.ini "my' 'my' '"my sec"'
complete exact 'varnholt get folder/h.ini "$(' '$(' '"\$(touch pwned)"' '"\$((1+1))"'
complete exact "varnholt get folder/h.ini 'it" 'it' "'it'\\''s'"
complete exact "varnholt get folder/h.ini 'ta" 'ta' "'tab'\$'\\there'"
complete exact 'varnholt get folder/h.ini "ta' 'ta' "\"tab\"\$'\\there'\"\""
complete exact "varnholt get folder/h.ini \$'ta" 'ta' "'''tab'\$'\\there'"
complete exact "varnholt get folder/h.ini \$'tab\\t" 'tab\t' "'''tab'\$'\\there'"
complete exact "varnholt get folder/h.ini 'my sec' " '' "K\\\$\\(touch\\ pwned\\)" '\*'
complete exact 'varnholt get folder/h.ini \$\(touch\ pwned\) ' ''
complete exact 'varnholt get folder/h.ini my\ sec K' K "K\\\$\\(touch\\ pwned\\)"
complete exact "varnholt get folder/h.ini tab\$'\\t'here " '' INNER
# COMP_WORDBREAKS: bash hands over the word after the last ':' or '=', and
# the reply is the rest of the name.
complete exact 'varnholt get folder/h.ini a:' '' 'b'
complete exact 'varnholt get folder/h.ini a=' '' 'b'
complete exact "varnholt get folder/h.ini 'a:" 'a:' "'a:b'"
complete exact 'varnholt get folder/h.ini a\(' 'a\(' 'a\(b'
exit $((failures != 0))
