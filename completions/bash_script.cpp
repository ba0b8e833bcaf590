#include <fmt/format.h>

#include "completions/completion_scripts.h"

namespace tavrel::completions {
namespace {

std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

std::vector<std::string> dashed_names(const OptionEntry& option) {
  std::vector<std::string> names;
  for (const auto& s : option.short_names) names.push_back("-" + s);
  for (const auto& l : option.long_names) names.push_back("--" + l);
  return names;
}

// One "case" branch: the option names joined by "|", then the body.
std::string branch(const std::vector<std::string>& names, std::string_view body) {
  std::string pattern;
  for (const auto& n : names) pattern += (pattern.empty() ? "" : "|") + n;
  return fmt::format("    {})\n      {}\n      return\n      ;;\n", pattern, body);
}

constexpr std::string_view kHead = R"(# Offers the words of $1 that start with $cur.
_tavrel_words() {
  local word
  COMPREPLY=()
  for word in $1; do
    [[ $word == "$cur"* ]] && COMPREPLY+=("$prefix$word")
  done
}

_tavrel_files() {
  if [[ -z $prefix ]] && declare -F _filedir >/dev/null; then
    _filedir
    return
  fi
  compopt -o filenames 2>/dev/null
  local name
  COMPREPLY=()
  while IFS= read -r name; do
    COMPREPLY+=("$prefix$name")
  done < <(compgen -f -- "$cur")
}

_tavrel_commands() {
  if [[ $cur == */* ]]; then
    _tavrel_files
    return
  fi
  local name
  COMPREPLY=()
  while IFS= read -r name; do
    COMPREPLY+=("$prefix$name")
  done < <(compgen -c -- "$cur")
}

_tavrel() {
  local cur=${COMP_WORDS[COMP_CWORD]} option= prefix= joined= i
  COMPREPLY=()
  ((COMP_CWORD > 0)) && option=${COMP_WORDS[COMP_CWORD - 1]}
  # "--name=value": bash splits the word at "=" unless COMP_WORDBREAKS lacks it.
  if [[ $cur == = ]]; then
    cur= joined=1
  elif [[ $option == = ]] && ((COMP_CWORD > 1)); then
    option=${COMP_WORDS[COMP_CWORD - 2]} joined=1
  elif [[ $cur == --*=* ]]; then
    option=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=} joined=1
  fi
  # After "--" every word is a book.
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      _tavrel_files
      return
    fi
  done
  case $option in
)";

constexpr std::string_view kTail = R"(  esac
  # A value after "=" for an option that takes none: nothing to offer.
  if [[ -n $joined ]]; then
    COMPREPLY=()
    return
  fi
  if [[ $cur == -* ]]; then
    _tavrel_words "$_tavrel_options"
    return
  fi
  _tavrel_files
}

complete -F _tavrel tavrel
)";

}  // namespace

std::string bash_script(const std::vector<OptionEntry>& table) {
  std::vector<std::string> all_names;
  std::string branches;
  std::vector<std::string> text_names;
  for (const OptionEntry& option : table) {
    if (option.positional) continue;
    const auto names = dashed_names(option);
    all_names.insert(all_names.end(), names.begin(), names.end());
    switch (option.kind) {
      case ValueKind::None:
        break;
      case ValueKind::Text:
        text_names.insert(text_names.end(), names.begin(), names.end());
        break;
      case ValueKind::Choice:
        branches += branch(names, fmt::format("_tavrel_words \"{}\"", join(option.choices)));
        break;
      case ValueKind::File:
        branches += branch(names, "_tavrel_files");
        break;
      case ValueKind::Command:
        branches += branch(names, "_tavrel_commands");
        break;
    }
  }
  // Free text (a CSS size, a colour): no guess is better than a file name.
  if (!text_names.empty()) branches += branch(text_names, "COMPREPLY=()");
  return fmt::format(
      "# bash completion for tavrel, generated from its option table.\n\n"
      "_tavrel_options=\"{}\"\n\n{}{}{}",
      join(all_names), kHead, branches, kTail);
}

}  // namespace tavrel::completions
