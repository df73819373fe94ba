#pragma once
// How deep the explicit direction marks of a text nest at each of its places: what a reader's
// bidirectional layout keeps of embeddings, overrides and isolations (their opening and closing
// marks only; letters do not count).

#include <cstddef>
#include <string>
#include <vector>

namespace jvxtest {

// The number of embeddings, overrides and isolations open before text[i], for every i and the
// end (a vector one longer than the text). A U+202C closes the last embedding or override unless
// an isolation was opened after it; a U+2069 closes the last isolation and all opened inside it,
// and nothing when no isolation is open.
inline std::vector<size_t> ExplicitDepths(const std::u16string& text) {
  std::vector<char> open;  // 'e' an embedding or override, 'i' an isolation
  std::vector<size_t> depths;
  for (const char16_t c : text) {
    depths.push_back(open.size());
    if (c == 0x202A || c == 0x202B || c == 0x202D || c == 0x202E) {
      open.push_back('e');
    } else if (c >= 0x2066 && c <= 0x2068) {
      open.push_back('i');
    } else if (c == 0x202C) {
      if (!open.empty() && open.back() == 'e') {
        open.pop_back();
      }
    } else if (c == 0x2069) {
      size_t n = open.size();
      while (n > 0 && open[n - 1] != 'i') {
        --n;
      }
      if (n > 0) {
        open.resize(n - 1);
      }
    }
  }
  depths.push_back(open.size());
  return depths;
}

}  // namespace jvxtest
