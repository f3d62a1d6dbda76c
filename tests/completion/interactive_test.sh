#!/bin/bash
# SPDX-License-Identifier: MIT
# interactive_test.sh COMPLETION VARNHOLT_DIR: the completion in an
# interactive bash under tmux, Tab pressed as a person presses it, so that
# readline itself puts each reply in place: a quote left open replaced and
# closed, the word after ':' or '=' completed, a double Tab listing the
# names escaped. The completed lines are then run, to show that each name
# went in as itself, and no name may run what it holds: none may create
# the file "pwned".
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bin=$(cd "$2" && pwd)
work=$(mktemp -d)
server=varnholt-completion-$$
tmux() { command tmux -L "$server" -f /dev/null "$@"; }
trap 'tmux kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
{
  printf '[SYSTEM]\n'
  printf '[%s]\n' 'a:b' 'a=b' 'a(b' '$(touch pwned)' '`touch pwned`' '$HOME' '~root' '{a,b}' \
    '$((1+1))' '*' $'esc\e[31m' $'x\u202ey' "it's"
  printf '[my sec]\nK$(touch pwned)=one\n*=two\n[tab\there]\nINNER=three\n'
} >h.ini
mkfifo fifo.ini
ln -s /dev/zero zero.ini
cat >rc <<EOF
PS1='\$ '
HISTFILE=/dev/null
bind 'set bell-style none'
[ -f /usr/share/bash-completion/bash_completion ] && . /usr/share/bash-completion/bash_completion
. '$completion'
PATH='$bin':\$PATH
EOF
tmux new-session -d -s t -x 200 -y 50 -c "$work" \
  "env -i HOME='$work' TERM=xterm LANG=C.UTF-8 PATH=/usr/bin:/bin bash --noprofile --rcfile rc -i"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The screen's last line that is not empty, without trailing blanks.
last_line() { tmux capture-pane -p -t t | sed -e 's/[[:space:]]*$//' -e '/^$/d' | tail -n 1; }
# waits_for WANT: whether the last line becomes WANT within 10 s.
waits_for() {
  local n
  for ((n = 0; n < 100; n++)); do
    [ "$(last_line)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# press KEY...: a fresh prompt, then each KEY: "Tab", "Enter", or text.
press() {
  local key
  tmux send-keys -t t C-u C-l
  waits_for '$' || fail "no prompt: [$(last_line)]"
  for key; do
    case $key in
      Tab | Enter) tmux send-keys -t t "$key" ;;
      *) tmux send-keys -t t -l -- "$key" ;;
    esac
  done
}
# completes TYPED LINE: Tab after TYPED makes the line LINE.
completes() {
  press "$1" Tab
  waits_for "\$ $2" || fail "Tab after [$1] gave [$(last_line)], wanted [$2]"
}
# runs OUTPUT KEY...: KEY... and Enter print OUTPUT, the last line before
# the next prompt.
runs() {
  local want=$1
  shift
  press "$@" Enter
  waits_for '$' && [ "$(tmux capture-pane -p -t t | sed '/^$/d' | tail -n 2 | head -n 1)" = "$want" ] ||
    fail "[$*] did not print [$want]: $(tmux capture-pane -p -t t | sed '/^$/d')"
}

waits_for '$' || fail "no prompt: [$(last_line)]"
completes "varnholt get h.ini 'my" "varnholt get h.ini 'my sec'"
completes 'varnholt get h.ini my\ ' 'varnholt get h.ini my\ sec'
completes 'varnholt get h.ini "my' 'varnholt get h.ini "my sec"'
completes 'varnholt get h.ini a:' 'varnholt get h.ini a:b'
completes 'varnholt get h.ini a=' 'varnholt get h.ini a=b'
completes "varnholt get h.ini 'a:" "varnholt get h.ini 'a:b'"
completes 'varnholt get h.ini a\(' 'varnholt get h.ini a\(b'
completes 'varnholt get h.ini \$\(t' 'varnholt get h.ini \$\(touch\ pwned\)'
completes 'varnholt get h.ini "$(t' 'varnholt get h.ini "\$(touch pwned)"'
completes 'varnholt get h.ini \`' 'varnholt get h.ini \`touch\ pwned\`'
completes 'varnholt get h.ini \$H' 'varnholt get h.ini \$HOME'
completes 'varnholt get h.ini ~' 'varnholt get h.ini \~root'
completes 'varnholt get h.ini {' 'varnholt get h.ini \{a\,b\}'
completes 'varnholt get h.ini \$\(\(' 'varnholt get h.ini \$\(\(1+1\)\)'
completes 'varnholt get h.ini \*' 'varnholt get h.ini \*'
completes "varnholt get h.ini 'it" "varnholt get h.ini 'it'\\''s'"
completes 'varnholt get h.ini ta' "varnholt get h.ini tab\$'\\there'"
completes "varnholt get h.ini 'ta" "varnholt get h.ini 'tab'\$'\\there'"
completes 'varnholt get h.ini es' "varnholt get h.ini esc\$'\\E[31m'"
completes 'varnholt get h.ini x' "varnholt get h.ini x\$'\\342\\200\\256'y"
# What the command refuses: Tab offers nothing, and the next key shows at
# once.
for file in fifo.ini zero.ini; do
  press "varnholt get $file " Tab X
  waits_for "\$ varnholt get $file X" || fail "Tab on $file: [$(last_line)]"
done
# A double Tab lists every name, escaped.
press 'varnholt get h.ini ' Tab Tab
for ((n = 0; n < 100; n++)); do
  listing=$(tmux capture-pane -p -t t)
  [[ $listing == *SYSTEM* && $(last_line) == '$ varnholt get h.ini' ]] && break
  sleep 0.1
done
for reply in SYSTEM 'a:b' 'a=b' 'a\(b' '\$\(touch\ pwned\)' '\`touch\ pwned\`' '\$HOME' '\~root' \
  '\{a\,b\}' '\$\(\(1+1\)\)' '\*' 'my\ sec' "tab\$'\\there'" "esc\$'\\E[31m'" \
  "x\$'\\342\\200\\256'y" "it\\'s"; do
  grep -Fq -- "$reply" <<<"$listing" || fail "double Tab does not list [$reply]: $listing"
done
# Completed lines run with the names themselves.
runs one "varnholt get h.ini 'my" Tab K Tab
runs two 'varnholt get h.ini my\ ' Tab '\*' Tab
runs three 'varnholt get h.ini ta' Tab I Tab
[ ! -e pwned ] || fail "a name's command ran"
exit $((failures != 0))
