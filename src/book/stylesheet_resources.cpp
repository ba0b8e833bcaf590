#include "book/stylesheet_resources.h"

#include <unordered_map>
#include <utility>

#include "book/data_uri.h"
#include "book/member_url.h"
#include "css/urls.h"
#include "platform/files.h"

namespace tavrel::book {
namespace {

// Where one embedded resource stands in the result, so that a name used
// again is copied from there instead of read and encoded again.
struct Span {
  std::size_t begin;
  std::size_t size;
};

// `fragment` as it may stand inside a double-quoted CSS string: the bytes a
// URL parser percent-encodes in a fragment anyway, and the quote and the
// backslash, which a CSS string would read as its own, percent-encoded.
void append_fragment(std::string& out, std::string_view fragment) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (const char c : fragment) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '"' || c == '<' || c == '>' || c == '`' || c == '\\') {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
}

}  // namespace

InputBook InputBook::of(platform::InputFile file) {
  InputBook book;
  book.file_.emplace(std::move(file));
  return book;
}

InputBook::InputBook(std::unique_ptr<zip::ArchiveReader> archive) {
  if (archive) members_.emplace(std::move(archive));
}

void InputBook::open() {
  if (!file_) return;
  // Whatever fails here (no ZIP, a broken directory) leaves the book
  // without members: it is a second source, never needed.
  auto archive = zip::open_zip_archive(std::move(*file_));
  file_.reset();
  if (archive) members_.emplace(std::move(*archive));
}

bool InputBook::contains(std::string_view name) {
  open();
  return members_ && members_->contains(name);
}

std::optional<std::string> InputBook::read(std::string_view name) {
  open();
  if (!members_) return std::nullopt;
  auto content = members_->read_file_if_present(name);
  if (!content) return std::nullopt;
  return std::move(*content);
}

Result<std::string> inline_stylesheet_resources(std::string_view stylesheet,
                                                htmlz::HtmlzFiles& files, InputBook& input_book) {
  const std::vector<css::UrlReference> urls = css::find_url_references(stylesheet);
  std::string result;
  result.reserve(stylesheet.size());
  // By member name: where its URI stands in `result`, or nothing when it
  // stays as written.
  std::unordered_map<std::string, std::optional<Span>> done;
  std::size_t copied = 0;
  for (const css::UrlReference& url : urls) {
    const MemberUrl target = resolve_member_url(url.value);
    if (target.kind == MemberUrl::Kind::NotMember) continue;
    if (target.kind == MemberUrl::Kind::NoMember) {
      files.record_missing(url.value);
      continue;
    }
    const std::string& name = target.name;
    result.append(stylesheet.substr(copied, url.begin - copied));
    copied = url.begin;

    auto seen = done.find(name);
    if (seen == done.end()) {
      std::optional<Span> span;
      const std::optional<std::string_view> mime_type = stylesheet_mime_type_for(name);
      if (mime_type) {
        auto content = files.read_file_if_present(name);
        if (!content) return fail(std::move(content.error()));
        if (!*content) *content = input_book.read(name);
        if (*content) {
          result += "url(\"";
          const std::size_t begin = result.size();
          result += data_uri(*mime_type, **content);
          span = Span{begin, result.size() - begin};
          append_fragment(result, target.fragment);
          result += "\")";
          copied = url.end;
        }
      }
      if (!span && !files.contains(name)) files.record_missing(name);
      done.emplace(name, span);
      continue;
    }
    if (seen->second) {
      const std::string uri = result.substr(seen->second->begin, seen->second->size);
      result += "url(\"";
      result += uri;
      append_fragment(result, target.fragment);
      result += "\")";
      copied = url.end;
    }
  }
  result.append(stylesheet.substr(copied));
  return result;
}

}  // namespace tavrel::book
