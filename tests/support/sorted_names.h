// A set of member names in a fixed order, for comparing with an expected list.
#pragma once

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace tavrel::testing {

inline std::vector<std::string> sorted(const std::unordered_set<std::string>& set) {
  std::vector<std::string> v(set.begin(), set.end());
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace tavrel::testing
