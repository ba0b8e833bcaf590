#include <cctype>

#include "completions/completion_scripts.h"

namespace tavrel::completions {

std::string short_help(std::string_view help) {
  // A sentence ends at ". " before a capital; "i.e. the" goes on.
  for (std::size_t i = 0; i + 2 < help.size(); ++i) {
    if (help[i] == '.' && help[i + 1] == ' ' &&
        std::isupper(static_cast<unsigned char>(help[i + 2])))
      return std::string(help.substr(0, i));
  }
  return std::string(help);
}

bool is_plain_word(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

}  // namespace tavrel::completions
