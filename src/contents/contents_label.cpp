/*
 * Lower-cases the book's language tag and looks up the part before its first hyphen in a fixed
 * table. Chinese is settled before the table, because the rest of its tag chooses between two
 * words. A missing tag, or a language the table lacks, gets the English label, the one result
 * whose lang is not empty.
 */
#include "contents/contents_label.h"

#include <array>

#include "base/ascii.h"

namespace tavrel::contents {
namespace {

struct Label {
  std::string_view language, text;
};

// By primary language subtag.
constexpr std::array<Label, 31> kLabels = {{
    {"ar", "المحتويات"},
    {"ca", "Índex"},
    {"cs", "Obsah"},
    {"da", "Indhold"},
    {"de", "Inhalt"},
    {"el", "Περιεχόμενα"},
    {"en", "Contents"},
    {"es", "Índice"},
    {"fa", "فهرست مطالب"},
    {"fi", "Sisällys"},
    {"fr", "Table des matières"},
    {"he", "תוכן העניינים"},
    {"hi", "विषय सूची"},
    {"hu", "Tartalom"},
    {"id", "Daftar isi"},
    {"it", "Indice"},
    {"ja", "目次"},
    {"ko", "목차"},
    {"nb", "Innhold"},
    {"nl", "Inhoud"},
    {"nn", "Innhald"},
    {"no", "Innhold"},
    {"pl", "Spis treści"},
    {"pt", "Índice"},
    {"ro", "Cuprins"},
    {"ru", "Содержание"},
    {"sk", "Obsah"},
    {"sv", "Innehåll"},
    {"tr", "İçindekiler"},
    {"uk", "Зміст"},
    {"vi", "Mục lục"},
}};

// Chinese, whose word its script changes.
constexpr std::string_view kSimplifiedChinese = "目录";
constexpr std::string_view kTraditionalChinese = "目錄";

// Chinese is written in traditional characters where the tag says so by its
// script, or by a region that writes them.
bool is_traditional_chinese(std::string_view tag) {
  // The first part that decides wins: "zh-hans-hk" stops at "hans" and is simplified, though "hk"
  // alone would make it traditional. The comparisons are exact, so the tag must arrive in lower
  // case.
  for (std::size_t p = 0; p < tag.size();) {
    std::size_t end = tag.find('-', p);
    if (end == std::string_view::npos) end = tag.size();
    const std::string_view part = tag.substr(p, end - p);
    if (part == "hant") return true;
    if (part == "hans") return false;
    if (part == "tw" || part == "hk" || part == "mo") return true;
    p = end + 1;
  }
  return false;
}

}  // namespace

ContentsLabel contents_label(const std::optional<std::string>& language) {
  constexpr ContentsLabel kEnglish = {"Contents", "en"};
  if (!language) return kEnglish;
  const std::string tag = ascii_lower(*language);
  // Without a hyphen the find gives npos and substr keeps the whole tag, so "de" and "de-ch" both
  // yield "de". The view points into `tag`, which must outlive it.
  const std::string_view primary = std::string_view(tag).substr(0, tag.find('-'));
  if (primary == "zh")
    return {is_traditional_chinese(tag) ? kTraditionalChinese : kSimplifiedChinese, ""};
  for (const Label& label : kLabels)
    if (label.language == primary) return {label.text, ""};
  return kEnglish;
}

}  // namespace tavrel::contents
