// Runs the html5lib tokenizer suite against our tokenizer. The suite expects
// a decoding tokenizer; ours keeps character references as written, so
// attribute values and text are compared only where they hold none, and
// the bytes are brought into the suite's form first (CR and CR LF become a
// line feed, U+0000 becomes U+FFFD) just as the standard's input
// preprocessing and its replacement-character rules would. Parse errors are
// not compared: the tokenizer does not report them. Of a DOCTYPE only the
// name is compared: the rewriter needs its end, not its identifiers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "html/tokenizer.h"
#include "platform/environment.h"

namespace tavrel::html {
namespace {

using nlohmann::json;

const std::filesystem::path kSuiteDir = std::filesystem::path(TAVREL_HTML5LIB_TESTS) / "tokenizer";

void append_code_point(std::string& out, uint32_t cp) {
  // Lone surrogates are written like any other code point (as WTF-8), on
  // both the input's and the expected side.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The second round of unescaping of "doubleEscaped" tests: \uXXXX escapes.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\\' && i + 5 < s.size() + 0 && s[i + 1] == 'u') {
      uint32_t cp = std::stoul(s.substr(i + 2, 4), nullptr, 16);
      i += 6;
      if (cp >= 0xD800 && cp < 0xDC00 && i + 5 < s.size() && s[i] == '\\' && s[i + 1] == 'u') {
        uint32_t low = std::stoul(s.substr(i + 2, 4), nullptr, 16);
        if (low >= 0xDC00 && low < 0xE000) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        }
      }
      append_code_point(out, cp);
    } else {
      out += s[i++];
    }
  }
  return out;
}

void unescape_all(json& j) {
  if (j.is_string()) {
    j = unescape(j.get<std::string>());
  } else if (j.is_array() || j.is_object()) {
    for (auto& element : j) unescape_all(element);
  }
}

// The suite's form of raw bytes: newlines normalised, NUL replaced.
std::string normalise(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      out += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else if (raw[i] == '\0') {
      out += "\xEF\xBF\xBD";
    } else {
      out += raw[i];
    }
  }
  return out;
}

std::string normalise_name(std::string_view raw) {
  std::string out = normalise(raw);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

// Expected character data in the same form, for comparison with ours.
std::string normalise_expected(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\0') {
      out += "\xEF\xBF\xBD";
    } else {
      out += s[i];
    }
  }
  return out;
}

TextState parse_state(const std::string& name) {
  if (name == "Data state") return TextState::Data;
  if (name == "PLAINTEXT state") return TextState::Plaintext;
  if (name == "RCDATA state") return TextState::Rcdata;
  if (name == "RAWTEXT state") return TextState::Rawtext;
  if (name == "Script data state") return TextState::ScriptData;
  if (name == "CDATA section state") return TextState::CdataSection;
  ADD_FAILURE() << "unknown initial state " << name;
  return TextState::Data;
}

// Our tokens in the suite's form. Where a value holds a character reference
// that the suite decodes, the value is marked and not compared.
struct Tokens {
  json list = json::array();
  std::vector<bool> compare_data;  // per token: compare its text/values
};

Tokens tokenize(std::string_view input, TextState initial, const std::string& last_start_tag) {
  Tokens tokens;
  Tokenizer tokenizer(input);
  tokenizer.set_text_state(initial);
  if (!last_start_tag.empty()) tokenizer.set_last_start_tag(last_start_tag);
  bool decoding = initial == TextState::Data || initial == TextState::Rcdata;
  std::string text;
  bool text_comparable = true;
  auto add_text = [&](std::string_view raw, bool decoded) {
    text.append(raw);
    if (decoded && raw.find('&') != std::string_view::npos) text_comparable = false;
  };
  auto flush_text = [&] {
    if (text.empty()) return;
    tokens.list.push_back(json::array({"Character", normalise(text)}));
    tokens.compare_data.push_back(text_comparable);
    text.clear();
    text_comparable = true;
  };
  size_t pos = 0;
  Token token;
  for (;;) {
    tokenizer.next(token);
    add_text(input.substr(pos, token.whole.begin - pos), decoding);
    pos = token.whole.end;
    decoding = true;  // after any token the tokenizer is back in the data state
    switch (token.kind) {
      case TokenKind::Cdata:
        add_text(token.content.in(input), false);
        break;
      case TokenKind::Dropped:
        break;
      case TokenKind::EndOfInput:
        flush_text();
        return tokens;
      case TokenKind::StartTag: {
        flush_text();
        json attributes = json::object();
        bool comparable = true;
        for (const Attribute& a : token.attributes) {
          std::string name = normalise_name(a.name.in(input));
          if (attributes.contains(name)) continue;  // the first one wins
          std::string_view value = a.unquoted_value(input);
          if (value.find('&') != std::string_view::npos) comparable = false;
          attributes[name] = normalise(value);
        }
        json t = json::array({"StartTag", normalise_name(token.name.in(input)), attributes});
        if (token.self_closing) t.push_back(true);
        tokens.list.push_back(t);
        tokens.compare_data.push_back(comparable);
        break;
      }
      case TokenKind::EndTag:
        flush_text();
        tokens.list.push_back(json::array({"EndTag", normalise_name(token.name.in(input))}));
        tokens.compare_data.push_back(true);
        break;
      case TokenKind::Comment:
        flush_text();
        tokens.list.push_back(json::array({"Comment", normalise(token.content.in(input))}));
        tokens.compare_data.push_back(true);
        break;
      case TokenKind::Doctype: {
        flush_text();
        json name = nullptr;
        if (!token.name.empty()) name = normalise_name(token.name.in(input));
        tokens.list.push_back(json::array({"DOCTYPE", name}));
        tokens.compare_data.push_back(true);
        break;
      }
    }
  }
}

// The expected tokens with adjacent characters coalesced, NUL replaced, and
// DOCTYPE cut down to its name.
json expected_tokens(const json& output) {
  json list = json::array();
  for (const json& t : output) {
    std::string kind = t[0];
    if (kind == "Character") {
      std::string data = normalise_expected(t[1].get<std::string>());
      if (!list.empty() && list.back()[0] == "Character") {
        list.back()[1] = list.back()[1].get<std::string>() + data;
      } else {
        list.push_back(json::array({"Character", data}));
      }
    } else if (kind == "DOCTYPE") {
      json name = t[1].is_null() ? json(nullptr) : json(normalise_expected(t[1]));
      list.push_back(json::array({"DOCTYPE", name}));
    } else if (kind == "StartTag") {
      json u = t;
      for (auto& [name, value] : u[2].items()) value = normalise_expected(value);
      list.push_back(u);
    } else if (kind == "Comment") {
      list.push_back(json::array({"Comment", normalise_expected(t[1])}));
    } else {
      list.push_back(t);
    }
  }
  return list;
}

// Our tokens with the values that cannot be compared taken from `expected`.
json comparable_tokens(Tokens tokens, const json& expected) {
  for (size_t i = 0; i < tokens.list.size() && i < expected.size(); ++i) {
    if (tokens.compare_data[i]) continue;
    json& t = tokens.list[i];
    const json& e = expected[i];
    if (t[0] != e[0]) continue;
    if (t[0] == "Character") {
      t[1] = e[1];
    } else if (t[0] == "StartTag" && e.size() >= 3) {
      for (auto& [name, value] : t[2].items()) {
        if (value.get<std::string>().find('&') != std::string::npos && e[2].contains(name)) {
          value = e[2][name];
        }
      }
    }
  }
  return tokens.list;
}

struct FileResult {
  int passed = 0;
  int total = 0;
};

FileResult run_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  json suite = json::parse(in);
  FileResult result;
  // xmlViolation.test holds only "xmlViolationTests": output for tokenizers
  // that coerce to the XML infoset, which an HTML tokenizer does not do.
  if (!suite.contains("tests")) return result;
  for (const json& test : suite["tests"]) {
    std::string input = test["input"];
    json output = test["output"];
    if (test.value("doubleEscaped", false)) {
      input = unescape(input);
      unescape_all(output);
    }
    json expected = expected_tokens(output);
    std::vector<std::string> states = {"Data state"};
    if (test.contains("initialStates"))
      states = test["initialStates"].get<std::vector<std::string>>();
    std::string last_start_tag = test.value("lastStartTag", "");
    for (const std::string& state : states) {
      ++result.total;
      json actual =
          comparable_tokens(tokenize(input, parse_state(state), last_start_tag), expected);
      if (actual == expected) {
        ++result.passed;
      } else {
        ADD_FAILURE() << path.filename().string() << ": " << test["description"].get<std::string>()
                      << " (" << state << ")\ninput:    " << json(input).dump()
                      << "\nexpected: " << expected.dump() << "\nactual:   " << actual.dump();
      }
    }
  }
  return result;
}

TEST(Html5libTokenizer, EveryTestOfTheSuitePasses) {
  if (!std::filesystem::is_directory(kSuiteDir)) {
    const std::string where =
        "no html5lib tokenizer suite at " + kSuiteDir.string() +
        ": get github.com/html5lib/html5lib-tests (the version the README pins) and configure "
        "with -DTAVREL_HTML5LIB_TESTS=DIR";
    // A CI run must not pass for want of the suite.
    if (platform::get_env("CI") == "true") FAIL() << where;
    GTEST_SKIP() << where;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(kSuiteDir)) {
    if (entry.path().extension() == ".test") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  int passed = 0, total = 0;
  for (const auto& file : files) {
    FileResult r = run_file(file);
    if (r.total == 0) {
      std::cout << "[ html5lib ] " << file.filename().string()
                << ": skipped (XML-coercion tests only)\n";
      continue;
    }
    std::cout << "[ html5lib ] " << file.filename().string() << ": " << r.passed << "/" << r.total
              << " passed\n";
    RecordProperty(file.filename().string(),
                   std::to_string(r.passed) + "/" + std::to_string(r.total));
    passed += r.passed;
    total += r.total;
  }
  std::cout << "[ html5lib ] all: " << passed << "/" << total << " passed\n";
  EXPECT_EQ(passed, total);
}

}  // namespace
}  // namespace tavrel::html
