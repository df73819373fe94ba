/*
 * Takes apart the option strings, launch URLs and delimited fields the client is given, and
 * encodes bytes as Base64. The parsers report no errors: what they cannot split or decode is kept
 * as text or gives an empty result.
 */
#include "ClientText.h"

#include <openssl/evp.h>

namespace toviclient {

namespace {

// Returns -1 for anything but a hex digit, which tells PercentDecode to leave the text alone.
int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text. "%41" gives 4 * 16 + 1 = 65, an "A"; a cut-off "%4" or
    // a wrong "%zz" stays as written.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::map<std::string, std::string> ParseCommandOptions(std::string_view text) {
  std::map<std::string, std::string> options;
  size_t pos = text.find("--");
  while (pos != std::string_view::npos) {
    const size_t start = pos + 2;
    // Only "--" after a blank starts a new option, so a value may contain dashes.
    size_t next = text.find(" --", start);
    std::string_view item =
        text.substr(start, next == std::string_view::npos ? text.npos : next - start);
    // Trailing blanks belong to the separator ("--rtoken=  --from=...").
    while (!item.empty() && item.back() == ' ') {
      item.remove_suffix(1);
    }
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      options.emplace(std::string(item), std::string());
    } else {
      // Splits at the first '=', so a value may hold more of them. emplace keeps the first of two
      // options with the same name.
      options.emplace(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
    }
    // Steps over the blank to the next "--". In "--a=1 --b=2" the separator is found at 5, so pos
    // becomes 6.
    pos = next == std::string_view::npos ? next : next + 1;
  }
  return options;
}

std::map<std::string, std::string> ParseLaunchUrl(std::string_view url) {
  std::map<std::string, std::string> params;
  constexpr std::string_view kScheme = "tovilaunch://win.launch?";
  // Any other scheme or host gives an empty map; the match is exact, including case.
  if (url.substr(0, kScheme.size()) != kScheme) {
    return params;
  }
  std::string_view query = url.substr(kScheme.size());
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    const size_t eq = item.find('=');
    if (!item.empty()) {
      if (eq == std::string_view::npos) {
        params[std::string(item)] = "";
      } else {
        // Decoded only after splitting, so "%26" in a value becomes '&' without ending it. Keys
        // are not decoded, and a repeated key keeps its last value.
        params[std::string(item.substr(0, eq))] = PercentDecode(item.substr(eq + 1));
      }
    }
    if (amp == std::string_view::npos) {
      break;
    }
    query.remove_prefix(amp + 1);
  }
  return params;
}

std::vector<std::string> SplitFields(std::string_view text, char cDelimiter) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t pos = text.find(cDelimiter, start);
    if (pos == std::string_view::npos) {
      // The rest is always a field, even when empty: "a,,b" gives "a", "" and "b", and an empty
      // text gives one empty field.
      fields.emplace_back(text.substr(start));
      return fields;
    }
    fields.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

std::string Base64(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes. Five bytes need 4 * 2 + 1 = 9, and the resize below drops the NUL to
  // leave 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

}  // namespace toviclient
