/*
 * Decides the generic family of a font stack by looking whole family names up in a hash table,
 * with no prefix or fuzzy matching. The name lists are lower-cased once into that table, and a
 * stack is lower-cased by the same function before it is cut at its commas, so both sides of the
 * comparison agree on letter case. The pieces are tried from left to right and the first known one
 * decides. The only shared state is the table, a function-local static that C++ initialises once
 * even when several threads arrive together.
 */
#include "css/font_classes.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>

#include "css/white_space.h"

namespace tavrel::css {

namespace {

// A name matches only as a whole, so every bold, italic or file-style spelling needs its own
// entry: "Times" does not cover "Times New Roman Bold". Letter case is free here, but an entry
// must not contain a comma or begin or end with a space or a quote, since the lookup key never
// does. The generic keywords are ordinary entries.
constexpr std::string_view kSerif[] = {
    "Times",
    "TimesBold",
    "TimesBoldItalic",
    "TimesItalic",
    "Timesb",
    "Timesbi",
    "Timesbd",
    "Timesi",
    "Times (T1)",
    "Times New Roman",
    "Times New Roman Bold",
    "Times New Roman Bold Italic",
    "Times New Roman Italic",
    "Times New RomanB",
    "Times New RomanBI",
    "Times New RomanI",
    "TimesNewRomanPSMT",
    "Antiqua",
    "ANTQUAB",
    "ANTQUABI",
    "ANTQUAI",
    "Book Antiqua",
    "Didot",
    "Georgia",
    "Cambria",
    "Baskerville",
    "BaskervilleBold",
    "Palatino",
    "Palatino Linotype",
    "Palatino LT",
    "Garamond",
    "Adobe Garamond",
    "Adobe Garamond Pro",
    "AGaramondPro",
    "URW Palladio L",
    "Bookman",
    "URW Bookman L",
    "New Century Schoolbook",
    "TeX Gyre Schola",
    "American Typewriter",
    "BergamoStd",
    "Charis",
    "CharisSIL",
    "Charis SIL",
    "Charis SIL Regular",
    "Charis SIL Bold",
    "Charis SIL Bold Italic",
    "Charis SIL Italic",
    "CharisSILR",
    "CharisSILB",
    "CharisSILBI",
    "CharisSILI",
    "Bitstream Vera Serif",
    "DejaVu Serif",
    "DejaVu Serif Bold",
    "DejaVu Serif Bold Italic",
    "DejaVu Serif Italic",
    "DejaVuSerif",
    "Shift",
    "Shift Light",
    "Alegreya",
    "Genr102",
    "Geni102",
    "Sylfaen",
    "Bodoni LT Pro",
    "Constantia",
    "Constantia Italic",
    "Adobe Caslon Pro",
    "LinLibertine",
    "Liberation Serif",
    "FreeSerif",
    "Minion",
    "Minion Pro",
    "Minion Pro Cond",
    "Kozuka Mincho Pr6N",
    "Kozuka Mincho Pr6N L",
    "Kozuka Mincho Pr6N R",
    "Trajan Pro",
    "Janson Text LT Std",
    "Adobe Song Std",
    "AdobeSongStd-Light",
    "VeljovicStd",
    "ITC Fenice Std",
    "Stempel Garamond LT Std",
    "FreeFontSerif",
    "FreeSerifItalic",
    "STKai",
    "Traveling _Typewriter",
    "serif",
    "ui-serif",
};

// Whole-name matching keeps near names in separate classes: "DejaVu Sans" is here while "DejaVu
// Sans Mono" is monospace, and "Alegreya Sans" is here while "Alegreya" is serif. The full-width
// Latin letters also have lower-case forms, which Unicode lower-casing handles; they are not
// folded to their ASCII counterparts.
constexpr std::string_view kSansSerif[] = {
    "Arial",
    "Arialb",
    "Arialbi",
    "Ariali",
    "ArialBold",
    "ArialBoldItalic",
    "ArialItalic",
    "Arial Unicode",
    "Arial Unicode MS",
    "ArialUnicodeMS",
    "ARIALUNI",
    "Helvetica",
    "HelveticaNeueLTStd",
    "HelveticaNeueLTStd-BdCn",
    "HelveticaNeueLTStd-BdCnO",
    "HelveticaNeueLTStd-Cn",
    "HelveticaNeueLTStd-Md",
    "HelveticaNeueLTStd-MdCn",
    "HelveticaNeueLTStd-MdCnO",
    "Helvetica LT",
    "Verdana",
    "Trebuchet MS",
    "Tahoma",
    "Lucida Grande",
    "Calibri",
    "CALIBRIB",
    "CALIBRII",
    "Gill Sans",
    "Noto Sans",
    "Avantgarde",
    "DejaVu Sans",
    "DejaVuSans",
    "Bitstream Vera Sans",
    "TeX Gyre Adventor",
    "URW Gothic L",
    "Optima",
    "Gotham",
    "Arial Narrow",
    "Roboto",
    "Inter",
    "PT Sans",
    "Open Sans",
    "Segoe UI",
    "Geneva",
    "Candara",
    "Franklin",
    "Franklin Medium",
    "Futura",
    "Futura Bold",
    "Futura Std Book",
    "DIN Next LT Pro",
    "Trade Gothic Next LT Pro",
    "Myriad",
    "Myriad Pro",
    "MyriadPro-Regular",
    "MyriadPro-Bold",
    "MyriadPro-BoldIt",
    "MyriadPro-It",
    "Quicksand",
    "Alegreya Sans",
    "Fort-Book",
    "Free Sans",
    "Free Sans Bold",
    "Liberation",
    "LiberationNarrow",
    "RotisSansSerif",
    "MgOpen Modata",
    "ＭＳ Ｐゴシック",
    "KaiTi",
    "SimHei",
    "AkzidenzStd",
    "ITCAvantGardeStd",
    "TradeGothicLTStd18",
    "TradeGothicLTStd20",
    "sans-serif",
    "sans serif",
    "ui-sans-serif",
    "system-ui",
    "-apple-system",
    "BlinkMacSystemFont",
};

constexpr std::string_view kMonospace[] = {
    "Andale Mono",
    "Courier",
    "Courier New",
    "Courier New Bold",
    "Courier New Bold Italic",
    "Courier New Italic",
    "FreeMono",
    "OCR A Std",
    "DejaVu Sans Mono",
    "DejaVu Sans Mono Bold",
    "DejaVu Sans Mono Bold Oblique",
    "DejaVu Sans Mono Oblique",
    "Consolas",
    "Lucida Console",
    "UbuntuMono",
    "Ubuntu Mono",
    "Ubuntu Mono Bold",
    "Ubuntu Mono BoldItal",
    "Ubuntu Mono Ital",
    "Inconsolata Mono",
    "monospace",
    "ui-monospace",
};

constexpr std::string_view kFantasy[] = {
    "Impact",      "Luminari",    "Chalkduster", "Jazz LET",    "Blippo",
    "Stencil Std", "Marker Felt", "Segoe Print", "Trattatello", "fantasy",
};

constexpr std::string_view kCursive[] = {
    "Comic Sans MS",    "Comic Sans",         "Segoe Script",       "Apple Chancery",
    "Bradley Hand",     "Lucida Calligraphy", "Lucida Handwriting", "Brush Script MT",
    "Brush Script Std", "Snell Roundhand",    "URW Chancery L",     "Great Vibes",
    "cursive",
};

// In the order the table is filled; no two names share a key, so the order
// does not change the table.
constexpr std::array<FontNameList, 5> kLists = {{
    {FontClass::Serif, kSerif},
    {FontClass::SansSerif, kSansSerif},
    {FontClass::Monospace, kMonospace},
    {FontClass::Fantasy, kFantasy},
    {FontClass::Cursive, kCursive},
}};

// Characters that quote or separate names and so never belong to one.
bool is_name_edge(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\'' || c == '"'; }

// Strips any run and mix of edge characters, without asking quotes to pair up: ` "Courier New"`
// becomes `Courier New`. Spaces inside the name stay. The result is a view into the argument, and
// a piece of nothing but edge characters comes back empty.
std::string_view trim_name(std::string_view name) {
  while (!name.empty() && is_name_edge(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_name_edge(name.back())) name.remove_suffix(1);
  return name;
}

}  // namespace

std::span<const FontNameList> font_name_lists() { return kLists; }

// Makes a new string because the mapping can change the byte length; U+0130, for one, becomes "i"
// and a combining dot.
std::string unicode_lower(std::string_view text) {
  // Invalid UTF-8 does not fail here: ICU puts U+FFFD in its place. The length has to fit an
  // int32_t.
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the system's language. Turkish rules would
  // turn "ARIAL" into a word with a dotless i, which would miss the key "arial".
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

const std::unordered_map<std::string, FontClass>& font_name_table() {
  static const std::unordered_map<std::string, FontClass> kTable = [] {
    std::unordered_map<std::string, FontClass> table;
    // More room than the lists need at present, so filling the table does not rehash; longer lists
    // would still work.
    table.reserve(256);
    for (const FontNameList& list : kLists) {
      // emplace keeps the entry that is already there. If "Arial" were also added to the monospace
      // list, it would silently stay sans-serif, because that list is filled first.
      for (std::string_view name : list.names) table.emplace(unicode_lower(name), list.font_class);
    }
    return table;
  }();
  return kTable;
}

// For `Foo, Georgia, monospace` the piece "foo" is unknown, "georgia" gives Serif, and "monospace"
// is never looked at. A generic keyword therefore decides only when no name before it is known.
std::optional<FontClass> classify_font_stack(std::string_view stack) {
  const auto& table = font_name_table();
  // `rest` and the pieces cut from it are views into this string, so it has to live unchanged
  // until the loop ends.
  const std::string lower = unicode_lower(stack);
  std::string_view rest = trim_white_space(lower);
  if (rest.empty()) return std::nullopt;
  // One piece more than there are commas: empty pieces stay and match nothing.
  std::string key;
  while (true) {
    const std::size_t comma = rest.find(',');
    // The table is keyed by std::string and cannot be searched with a view; assigning to one
    // string reuses its buffer from piece to piece.
    key.assign(trim_name(rest.substr(0, comma)));
    if (auto it = table.find(key); it != table.end()) return it->second;
    // Tested after the lookup, so that the last piece, which has no comma behind it, is still
    // tried.
    if (comma == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace tavrel::css
