// The options record of one conversion and the command line that fills it.
// The entry parses the arguments once; the driver ConvertCommand::run owns the
// record from then on and every step reads its settings from it.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"
#include "base/version.h"

namespace tavrel {

enum class FontStackReplacementMode { Never, IfOne, Always };
enum class TextFragmentsPolyfill { None, Inline, Unpkg };

struct ConvertCommand {
  std::filesystem::path ebook_path;
  std::optional<std::filesystem::path> output_path;
  bool remove_ebook_ext = false;
  bool force = false;
  std::string base_font_size = "15px";
  std::string base_font_family = "sans-serif";
  std::string monospace_font_family = "monospace";
  FontStackReplacementMode replace_serif_and_sans_serif = FontStackReplacementMode::IfOne;
  FontStackReplacementMode replace_monospace = FontStackReplacementMode::IfOne;
  std::string min_font_size = "13px";
  std::string max_width = "5in";
  std::string min_line_height = "1.53333333";
  std::string inside_margin_when_wide = "32px";
  std::string inside_margin_when_narrow = "16px";
  std::string outside_bgcolor = "#888";
  std::string inside_bgcolor = "#e9e9e9";
  std::string append_head;
  std::string ebook_convert = "ebook-convert";
  bool keep_temporary_htmlz = false;
  TextFragmentsPolyfill text_fragments_polyfill = TextFragmentsPolyfill::Inline;

  // The whole conversion; defined by the pipeline.
  [[nodiscard]] Status run() &&;
};

// What parsing the command line came to: a record to run, or an exit status
// after help, version or a usage error has been printed.
struct ParseOutcome {
  std::optional<ConvertCommand> command;
  int exit_status = 0;
};

// Parses `arguments` (without the program's own path). Help and version go to
// `out`, usage errors to `err`.
ParseOutcome parse_command_line(std::span<const std::string> arguments, std::string& out,
                                std::string& err);

}  // namespace tavrel
