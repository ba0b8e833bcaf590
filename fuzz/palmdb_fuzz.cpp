// The PalmDB record reader on arbitrary bytes: it must fail cleanly or yield
// records that lie inside the input, one after another, and that can then be
// read without a failure; and the MOBI header's language, read from them.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "input/language_tag.h"
#include "screening/mobi_language.h"
#include "screening/palmdb.h"

using tavrel::screening::MemorySource;
using tavrel::screening::PalmDbRecord;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MemorySource source(bytes);
  // The EXTH records of the first record: a language only when it is a tag.
  const auto language = tavrel::screening::mobi_language(source);
  if (language.language && !tavrel::input::is_well_formed_language_tag(*language.language))
    std::abort();
  auto db = tavrel::screening::parse_palmdb(source);
  if (!db) return 0;

  std::uint64_t next = tavrel::screening::kPalmDbHeaderSize +
                       db->records.size() * tavrel::screening::kPalmDbRecordEntrySize;
  for (const PalmDbRecord& record : db->records) {
    if (record.offset < next || record.offset + record.size > size) std::abort();
    next = record.offset + record.size;
    auto head = tavrel::screening::read_record(source, record, 4);
    auto whole = tavrel::screening::read_record(source, record);
    if (!head || !whole) std::abort();
    if (whole->size() != record.size || whole->compare(0, head->size(), *head) != 0) std::abort();
    if (*whole != bytes.substr(record.offset, record.size)) std::abort();
  }
  if (!db->records.empty() && next != size) std::abort();
  return 0;
}
