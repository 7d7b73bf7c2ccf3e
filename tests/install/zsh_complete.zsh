#!/usr/bin/env zsh
# Prints, one a line, what zsh's completion offers for a command line in the current folder, as
# an interactive zsh offers it (on a pseudo-terminal, after Tab), with the completion functions
# of FOLDER first in $fpath. Folders are printed without their trailing /.
# usage: zsh_complete.zsh FOLDER 'COMMAND LINE'
emulate -L zsh
zmodload zsh/zpty || exit 2
(( $# == 2 )) || { print -u2 "usage: zsh_complete.zsh FOLDER 'COMMAND LINE'"; exit 2 }
work=$(mktemp -d) || exit 2
trap 'zpty -d shell 2>/dev/null; rm -rf $work' EXIT
zpty shell zsh -f -i || exit 2
# The shell: the completion system from FOLDER and the system's functions; every match that a
# completion function adds is also written to matches (a call that only asks compadd to match,
# with -O, -A or -D, is left alone); after the completion, done is written.
zpty -w shell "fpath=(${(q)1} \$fpath); autoload -U compinit; compinit -u -d $work/dump"
zpty -w shell "compadd() { if [[ \${(j: :)@[1,(i)(-|--)]} == *-(O|A|D)* ]]; then builtin compadd \"\$@\"; return; fi; local -a added; builtin compadd -A added \"\$@\"; print -rl -- \$added >> $work/matches; builtin compadd \"\$@\"; }"
zpty -w shell "finished() { : > $work/done }; comppostfuncs=(finished)"
zpty -w shell "bindkey '^I' complete-word"
zpty -w -n shell "$2"$'\t'
for i in {1..600}; do
  [[ -e $work/done ]] && break
  sleep 0.05
done
[[ -e $work/done ]] || { print -u2 "zsh_complete.zsh: no completion within 30 s"; exit 1 }
[[ -e $work/matches ]] && sort -u $work/matches | sed 's|/$||'
exit 0
