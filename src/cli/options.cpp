#include "cli/options.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "base/path_quote.h"
#include "base/utf8.h"
#include "cli/command_line.h"
#include "cli/option_table.h"
#include "cli/suggestion.h"
#include "css/value_check.h"

namespace tavrel {
namespace {

constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kNoDefaults = "--no-defaults";

// The defaults file's text as UTF-8: UTF-16 (with its byte-order mark, or
// without one when its zero bytes say which order) decoded, anything else
// as it is; nothing for UTF-16 with a surrogate unpaired.
std::optional<std::string> text_of_defaults(std::string_view bytes) {
  bool little = bytes.starts_with("\xFF\xFE");
  bool big = bytes.starts_with("\xFE\xFF");
  if (little || big) {
    bytes.remove_prefix(2);
  } else if (bytes.size() >= 2 && bytes.find('\0') != std::string_view::npos) {
    little = bytes[1] == '\0';
    big = bytes[0] == '\0';
  }
  if (!little && !big) return std::string(bytes);
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(little ? a | (b << 8) : (a << 8) | b));
  }
  return utf16_to_utf8(units);
}

bool looks_like_option(std::string_view argument) {
  return argument.starts_with('-') && argument != "-";
}

// An argument as a message shows it: as given when it is printable text,
// else in the quoted form of paths, so that no control character or stray
// byte from a file name reaches the terminal.
std::string shown(std::string_view argument) {
  std::string quoted = quote_path_bytes(argument);
  if (quoted.compare(1, quoted.size() - 2, argument) == 0) return std::string(argument);
  return quoted;
}

// Windows' own rule for a command line (CommandLineToArgvW, the C
// runtime) makes a \ before a closing " an escaped quote: `-o "My
// Library\" --index` gives the value `My Library" --index`. No file name
// there holds a ", so a path that does is that mistake.
#ifdef _WIN32
constexpr bool kQuoteEndsNoPath = true;
#else
constexpr bool kQuoteEndsNoPath = false;
#endif

constexpr std::string_view kQuoteTip =
    "a \\ before a closing \" makes the quote part of the value, and what follows joins it: end "
    "a folder's name with \\\\ or with no \\ (\"My Library\\\\\" or \"My Library\")";

// The dashed names of every argument, in table order, for suggestions.
std::vector<std::string_view> all_names() {
  std::vector<std::string_view> names;
  for (const OptionEntry& option : option_table()) {
    if (!option.short_name.empty()) names.push_back(option.short_name);
    if (!option.long_name.empty()) names.push_back(option.long_name);
  }
  return names;
}

// A value in a message: between single quotes, or in the quoted form.
std::string shown_value(std::string_view value) {
  const std::string text = shown(value);
  return text == value ? fmt::format("'{}'", value) : text;
}

// `typed` is how `name` reads as an option name: no tip names the very
// option that was given (and went wrong otherwise).
std::string did_you_mean(std::string_view typed, std::string_view name) {
  const auto names = all_names();
  const auto closest = closest_name(typed, names);
  if (!closest || *closest == name) return {};
  return fmt::format("did you mean '{}'?", *closest);
}

std::string did_you_mean(std::string_view name) { return did_you_mean(name, name); }

// For a short option's argument: "-F" is most likely "-f", and "-force"
// "--force".
std::string did_you_mean_short(std::string_view argument) {
  const std::string_view name = argument.substr(0, argument.find('='));
  if (name.size() == 2) return did_you_mean(name);
  return did_you_mean(fmt::format("-{}", name), name);
}

// One of the option's named values, or a whole number from 1 to its most,
// written in plain digits ("08" and "+8" are no counts).
bool is_count(std::string_view value, const OptionEntry& option) {
  if (std::find(option.choices.begin(), option.choices.end(), value) != option.choices.end())
    return true;
  if (value.empty() || value.size() > 9 || value[0] == '0') return false;
  unsigned count = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + static_cast<unsigned>(c - '0');
  }
  return count <= option.most;
}

const OptionEntry* find_long(std::string_view name) {
  for (const OptionEntry& option : option_table())
    if (!option.long_name.empty() && option.long_name == name) return &option;
  return nullptr;
}

const OptionEntry* find_short(char letter) {
  for (const OptionEntry& option : option_table())
    if (option.short_name.size() == 2 && option.short_name[1] == letter) return &option;
  return nullptr;
}

const OptionEntry& positional() {
  const auto table = option_table();
  return *std::find_if(table.begin(), table.end(),
                       [](const OptionEntry& o) { return o.role == Role::Positional; });
}

// The first wrong argument's message; or, when that was an unexpected one,
// every unexpected argument up to the first other wrong one (included when
// it is an unknown option, whose tip is kept).
class UsageErrors {
 public:
  void unexpected(std::string_view argument) {
    if (state_ == State::Done) return;
    unexpected_.push_back(argument.empty() ? std::string("\"\"") : shown(argument));
    state_ = State::Listing;
  }
  void unknown(std::string_view argument, std::string tip) {
    if (state_ == State::Done) return;
    unexpected_.push_back(shown(argument));
    tip_ = std::move(tip);
    state_ = State::Done;
  }
  void wrong(std::string message, std::string tip = {}) {
    if (state_ == State::Clean) {
      message_ = std::move(message);
      tip_ = std::move(tip);
    }
    state_ = State::Done;
  }

  bool any() const { return state_ != State::Clean; }
  // Whether one more wrong argument would be reported: its tip is worth
  // working out.
  bool open() const { return state_ != State::Done; }
  std::string text() const {
    if (unexpected_.empty()) return usage_error_text(message_, tip_);
    const std::string message =
        fmt::format("The following argument{} not expected: {}",
                    unexpected_.size() == 1 ? " was" : "s were", fmt::join(unexpected_, " "));
    return usage_error_text(message, tip_);
  }

 private:
  enum class State { Clean, Listing, Done };
  State state_ = State::Clean;
  std::vector<std::string> unexpected_;
  std::string message_, tip_;
};

class Parser {
 public:
  explicit Parser(std::span<const std::string> arguments) : arguments_(arguments) {}

  ParseOutcome run(std::string& out, std::string& err, std::size_t help_width,
                   const std::optional<DefaultsFile>& defaults) {
    if (defaults) take_defaults(*defaults);
    for (next_ = 0; next_ < arguments_.size();) {
      const std::string& argument = arguments_[next_++];
      if (options_ended_ || !looks_like_option(argument)) {
        take_positional(argument);
      } else if (argument == kEndOfOptions) {
        options_ended_ = true;
      } else if (argument.starts_with("--")) {
        take_long(argument);
      } else {
        take_short(argument);
      }
    }
    if (request_ != nullptr) {
      switch (request_->role) {
        case Role::SummaryHelp:
          out = help_text(HelpForm::Summary, help_width);
          break;
        case Role::LongHelp:
          out = help_text(HelpForm::Long, help_width);
          break;
        default:
          out = version_text();
      }
      return {std::nullopt, 0};
    }
    if (!errors_.any() && !positional_given_)
      errors_.wrong(fmt::format("{} is required", positional().value_name));
    if (errors_.any()) {
      err = errors_.text();
      return {std::nullopt, 2};
    }
    apply_implied();
    return {std::move(line_), 0};
  }

 private:
  // The defaults file's lines, each as the one option it gives; the command
  // line may give them again.
  void take_defaults(const DefaultsFile& file) {
    // What Notepad and PowerShell write may be UTF-16.
    std::optional<std::string> decoded = text_of_defaults(file.text);
    if (!decoded) {
      location_ = fmt::format("{}: ", file.shown_path);
      wrong("the file is UTF-16 with a character cut in two; save it as UTF-8");
      location_.clear();
      return;
    }
    std::string_view text = *decoded;
    // Notepad starts a UTF-8 file with a byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    for (std::size_t number = 1; !text.empty(); ++number) {
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      location_ = fmt::format("{}:{}: ", file.shown_path, number);
      take_defaults_line(trimmed(line));
    }
    location_.clear();
    defaulted_ = std::move(given_);
    given_.clear();
  }

  static std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.remove_suffix(1);
    return line;
  }

  void take_defaults_line(std::string_view line) {
    if (line.empty() || line.starts_with('#')) return;
    const std::size_t split = line.find_first_of("= \t");
    const std::string_view name = line.substr(0, split);
    // The name, then white space or "=" (with white space around it if any).
    std::string_view rest = split == std::string_view::npos ? "" : trimmed(line.substr(split));
    const bool equals = rest.starts_with('=');
    if (equals) rest = trimmed(rest.substr(1));
    const bool has_value = equals || !rest.empty();
    const LineValue line_value = value_of_line(rest);
    const std::string& value = line_value.text;
    const OptionEntry* option = nullptr;
    if (name.starts_with("--")) {
      option = find_long(name);
    } else if (name.size() == 2 && name[0] == '-') {
      option = find_short(name[1]);
    }
    if (option == nullptr) {
      if (!looks_like_option(name))
        return wrong(
            fmt::format("{} is not an option; each line gives one option, as on the "
                        "command line",
                        shown_value(line)));
      return wrong(fmt::format("unknown option {}", shown_value(name)),
                   errors_.open() ? did_you_mean(name) : std::string());
    }
    if (option->role != Role::Option || !option->may_be_default)
      return wrong(fmt::format("{} cannot be given in the defaults file", option->shown_name()));
    if (option->takes == Takes::Nothing) {
      // A flag's line may end in a comment; a valued option's value may
      // begin with "#" (a colour).
      const bool comment = !line_value.quoted && value.starts_with('#');
      if (equals || (!value.empty() && !comment)) return refuse_value(*option, value);
      return take(*option);
    }
    if (!has_value || (value.empty() && !equals && !line_value.quoted))
      return wrong(
          fmt::format("{}: requires a value <{}>", option->shown_name(), option->value_name));
    land(*option, value);
  }

  // A line's value as the command line would give it: the text in double
  // or single quotes without them, else up to a "#" after white space (a
  // comment), its white space trimmed. A value may begin with "#" (a
  // colour), and a "#" within quotes is the value's.
  struct LineValue {
    std::string text;
    bool quoted = false;  // given in quotes, even as the empty text
  };
  static LineValue value_of_line(std::string_view rest) {
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
      const std::size_t close = rest.find(rest.front(), 1);
      if (close != std::string_view::npos) {
        const std::string_view after = trimmed(rest.substr(close + 1));
        if (after.empty() || after.starts_with('#'))
          return {std::string(rest.substr(1, close - 1)), true};
      }
    }
    for (std::size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] == '#' && (rest[i - 1] == ' ' || rest[i - 1] == '\t')) {
        rest = trimmed(rest.substr(0, i));
        break;
      }
    }
    return {std::string(rest)};
  }

  // The options that a given one implies, where they were not given
  // themselves.
  void apply_implied() {
    for (const OptionEntry* option : seen_) {
      for (const Implied& implied : option->implies) {
        const OptionEntry* target = find_long(implied.long_name);
        const auto given = [&](const std::vector<const OptionEntry*>& list) {
          return std::find(list.begin(), list.end(), target) != list.end();
        };
        if (target == nullptr || given(given_) || given(defaulted_)) continue;
        target->store(line_, implied.value);
      }
    }
  }

  // A usage error, named by the defaults file's line while it is read.
  void wrong(std::string message, std::string tip = {}) {
    errors_.wrong(location_ + message, std::move(tip));
  }
  void take_positional(std::string_view argument) {
    if (positional_given_ && !positional().repeats) return errors_.unexpected(argument);
    positional_given_ = true;
    land(positional(), argument);
  }

  // "--name" or "--name=value".
  void take_long(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const OptionEntry* option = find_long(name);
    if (option == nullptr)
      return errors_.unknown(argument, errors_.open() ? did_you_mean(name) : std::string());
    if (equals == std::string_view::npos) return take(*option);
    const std::string_view value = argument.substr(equals + 1);
    if (option->takes == Takes::Nothing) return refuse_value(*option, value);
    land(*option, value);
  }

  // "-x", or short flags together ("-ef"), the last of them perhaps valued.
  void take_short(std::string_view argument) {
    for (std::size_t i = 1; i < argument.size(); ++i) {
      const OptionEntry* option = find_short(argument[i]);
      if (option == nullptr) {
        return errors_.unknown(argument,
                               errors_.open() ? did_you_mean_short(argument) : std::string());
      }
      const std::string_view rest = argument.substr(i + 1);
      if (option->takes == Takes::Nothing) {
        if (rest.starts_with('=')) return refuse_value(*option, rest.substr(1));
        take(*option);
        continue;
      }
      if (!rest.empty()) {
        if (!errors_.open()) return;
        return errors_.wrong(
            fmt::format("{}: a value cannot be joined to {}; write {} VALUE or {}=VALUE",
                        shown(argument), option->short_name, option->short_name, option->long_name),
            did_you_mean_short(argument));
      }
      return take(*option);
    }
  }

  // An option without "=": a flag, help or version, or one whose value is
  // the next argument.
  void take(const OptionEntry& option) {
    if (option.takes == Takes::Nothing) {
      if (option.role == Role::Option) {
        option.store(line_, "");
        seen_.push_back(&option);
      } else if (request_ == nullptr) {
        request_ = &option;
      }
      return;
    }
    if (next_ == arguments_.size())
      return errors_.wrong(
          fmt::format("{}: requires a value <{}>", option.shown_name(), option.value_name));
    const std::string_view value = arguments_[next_];
    // Not taken: it is parsed as the option it looks like.
    if (looks_like_option(value)) {
      return errors_.wrong(fmt::format(
          "{}: requires a value <{}>, but {} looks like an option; if it is the value, write {}={}",
          option.shown_name(), option.value_name, shown(value), option.long_name, shown(value)));
    }
    ++next_;
    land(option, value);
  }

  void refuse_value(const OptionEntry& option, std::string_view value) {
    wrong(fmt::format("{}: takes no value, but was given {}", option.shown_name(),
                      shown_value(value)));
  }

  // A value, checked, into the record.
  void land(const OptionEntry& option, std::string_view value) {
    if (option.role == Role::Option) {
      if (std::find(given_.begin(), given_.end(), &option) != given_.end())
        return wrong(fmt::format("{}: cannot be given more than once", option.shown_name()));
      given_.push_back(&option);
    }
    switch (option.takes) {
      case Takes::Path:
        if (value.empty())
          return wrong(fmt::format("{}: value must not be empty", option.shown_name()));
        if (kQuoteEndsNoPath && value.find('"') != std::string_view::npos)
          return wrong(fmt::format("{}: {} holds a \", which no Windows file name can",
                                   option.shown_name(), shown_value(value)),
                       std::string(kQuoteTip));
        break;
      case Takes::Text:
        if (!is_valid_utf8(value))
          return wrong(fmt::format("{}: value is not valid unicode", option.shown_name()));
        break;
      case Takes::CssValue:
        if (!is_valid_utf8(value))
          return wrong(fmt::format("{}: value is not valid unicode", option.shown_name()));
        if (const auto fault = css::value_fault(value))
          return wrong(fmt::format("{}: invalid value {}: a CSS value cannot hold {}",
                                   option.shown_name(), shown_value(value), *fault));
        break;
      case Takes::Choice:
        if (std::find(option.choices.begin(), option.choices.end(), value) == option.choices.end())
          return wrong(fmt::format("{}: invalid value {} [possible values: {}]",
                                   option.shown_name(), shown_value(value),
                                   fmt::join(option.choices, ", ")));
        break;
      case Takes::Count:
        if (!is_count(value, option))
          return wrong(fmt::format("{}: invalid value {}; give a whole number from 1 to {}{}",
                                   option.shown_name(), shown_value(value), option.most,
                                   option.choices.empty()
                                       ? std::string()
                                       : fmt::format(" or {}", fmt::join(option.choices, " or "))));
        break;
      case Takes::Nothing:
        break;
    }
    option.store(line_, value);
    seen_.push_back(&option);
  }

  std::span<const std::string> arguments_;
  std::size_t next_ = 0;
  bool options_ended_ = false;
  bool positional_given_ = false;
  const OptionEntry* request_ = nullptr;       // the first help or version asked for
  std::vector<const OptionEntry*> given_;      // valued options, to refuse a second
  std::vector<const OptionEntry*> defaulted_;  // those the defaults file gave
  std::vector<const OptionEntry*> seen_;       // every option given, in order
  std::string location_;                       // "FILE:LINE: " while the defaults file is read
  CommandLine line_;
  UsageErrors errors_;
};

}  // namespace

bool refuses_defaults(std::span<const std::string> arguments) {
  for (const std::string& argument : arguments) {
    if (argument == kEndOfOptions) return false;
    if (argument == kNoDefaults) return true;
  }
  return false;
}

ParseOutcome parse_command_line(std::span<const std::string> arguments, std::string& out,
                                std::string& err, std::size_t help_width,
                                const std::optional<DefaultsFile>& defaults) {
  return Parser(arguments).run(out, err, help_width, defaults);
}

}  // namespace tavrel
