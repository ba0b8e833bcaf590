# Prints what an interactive zsh shows after a Tab at the end of a command line:
# the completed line and any list of matches.
#   zsh -f complete.zsh DIRECTORY_WITH__tavrel 'tavrel --replace-monospace '
zmodload zsh/zpty
zpty shell zsh -f -i
zpty -w shell "PS1='' RPS1=''; unsetopt prompt_sp; TERM=dumb; LISTMAX=0"
zpty -w shell "fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell "zstyle ':completion:*' list-grouped false"
zpty -w shell "print -r -- BEGIN''-MATCHES"
zpty -n -w shell "$2"$'\t'
sleep 1
zpty -n -w shell $'\C-u'
zpty -w shell "print -r -- END''-MATCHES"
typeset out line started=
integer waited=0
while ((waited < 100)); do
  if ! zpty -r -t shell line; then
    sleep 0.1
    ((waited++))
    continue
  fi
  line=${line//$'\r'/}
  [[ $line == BEGIN-MATCHES* ]] && { started=1; continue }
  [[ $line == END-MATCHES* ]] && break
  [[ -n $started ]] && out+=$line$'\n'
done
zpty -d shell
print -rn -- "$out"
