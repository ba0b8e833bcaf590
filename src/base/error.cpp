/*
 * Walks the cause links from the outermost error down, copying each message.
 */
#include "base/error.h"

namespace tavrel {

std::vector<std::string> Error::chain() const {
  std::vector<std::string> messages;
  for (const Error* e = this; e != nullptr; e = e->cause()) messages.push_back(e->message());
  return messages;
}

}  // namespace tavrel
