/*
 * Builds the bash completion script as one string from the option table. An option whose value has
 * something to offer becomes a branch of a shell case statement, set between a fixed head that
 * works out the word being completed and a fixed tail for words no branch has claimed. The shell
 * helpers read cur and prefix from _tavrel through bash's dynamic scoping. Names and choices go in
 * unescaped, so the caller must check them first, as generate_completions does with is_plain_word.
 */
#include <fmt/format.h>

#include <vector>

#include "completions/completion_scripts.h"

namespace tavrel::completions {
namespace {

std::vector<std::string_view> dashed_names(const OptionEntry& option) {
  std::vector<std::string_view> names;
  if (!option.short_name.empty()) names.push_back(option.short_name);
  if (!option.long_name.empty()) names.push_back(option.long_name);
  return names;
}

// One "case" branch: the option names joined by "|", then the body.
std::string branch(const std::vector<std::string_view>& names, std::string_view body) {
  return fmt::format("    {})\n      {}\n      return\n      ;;\n", fmt::join(names, "|"), body);
}

// The text stops inside an open case, which the branches fill and kTail closes. Where bash splits
// at "=", --size=ab arrives as --size, = and ab, so option is first "=" and then becomes --size.
// Unsplit, cur is cut to ab, and prefix keeps --size= to go back in front of each match.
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

std::string bash_script(std::span<const OptionEntry> table) {
  std::vector<std::string_view> all_names;
  std::string branches;
  // Gathered for one shared branch, which is left out when there are no names, as a case pattern
  // cannot be empty.
  std::vector<std::string_view> text_names;
  for (const OptionEntry& option : table) {
    if (option.role == Role::Positional) continue;
    const auto names = dashed_names(option);
    all_names.insert(all_names.end(), names.begin(), names.end());
    switch (option.offer) {
      // Without a branch the script reaches the tail, so the word after a flag completes like any
      // other.
      case ShellOffer::Nothing:
        break;
      case ShellOffer::Text:
        text_names.insert(text_names.end(), names.begin(), names.end());
        break;
      case ShellOffer::Choice:
        branches +=
            branch(names, fmt::format("_tavrel_words \"{}\"", fmt::join(option.choices, " ")));
        break;
      case ShellOffer::File:
        branches += branch(names, "_tavrel_files");
        break;
      case ShellOffer::Program:
        branches += branch(names, "_tavrel_commands");
        break;
    }
  }
  // Free text (a CSS size, a colour): no guess is better than a file name.
  if (!text_names.empty()) branches += branch(text_names, "COMPREPLY=()");
  // The head and tail are arguments, so fmt does not take their shell braces for replacement
  // fields.
  return fmt::format(
      "# bash completion for tavrel, generated from its option table.\n\n"
      "_tavrel_options=\"{}\"\n\n{}{}{}",
      fmt::join(all_names, " "), kHead, branches, kTail);
}

}  // namespace tavrel::completions
