// Splitting and joining of Windows command lines.

#include <win/shell.h>

#include <unistd.h>

#include <cstring>

#include <win/utf.h>

#if __has_include(<win/nls.h>)
#include <win/nls.h>
#endif

namespace jvxwin {

namespace {
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}
}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view s) {
  std::vector<std::u16string> args;
  size_t i = 0;
  // The program name: up to the closing quote when it starts with one, else up to a blank; no
  // backslash or quote processing (a path cannot hold a quote).
  std::u16string first;
  if (i < s.size() && s[i] == u'"') {
    ++i;
    while (i < s.size() && s[i] != u'"') {
      first += s[i++];
    }
    if (i < s.size()) {
      ++i;
    }
  } else {
    while (i < s.size() && !IsBlank(s[i])) {
      first += s[i++];
    }
  }
  args.push_back(first);
  while (i < s.size() && IsBlank(s[i])) {
    ++i;
  }

  std::u16string cur;
  bool inArg = false;
  // Quote state: 0 outside quotes, 1 inside, 2 just after a closing quote (a quote right after
  // it is a literal quote, and the text goes on outside quotes).
  int quotes = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    if (quotes == 2 && c != u'"') {
      quotes = 0;  // the run of quotes has ended
    }
    if (IsBlank(c) && quotes != 1) {
      args.push_back(cur);
      cur.clear();
      inArg = false;
      quotes = 0;
      while (i < s.size() && IsBlank(s[i])) {
        ++i;
      }
      continue;
    }
    inArg = true;
    if (c == u'\\') {
      size_t n = 0;
      while (i < s.size() && s[i] == u'\\') {
        ++n;
        ++i;
      }
      if (i < s.size() && s[i] == u'"') {
        // 2n backslashes and a quote: n backslashes and a quote that delimits; 2n+1: n and a
        // literal quote.
        cur.append(n / 2, u'\\');
        if (n % 2) {
          cur += u'"';
          ++i;
        }
      } else {
        cur.append(n, u'\\');
      }
      continue;
    }
    if (c == u'"') {
      ++i;
      if (quotes == 0) {
        quotes = 1;
      } else if (quotes == 1) {
        quotes = 2;
      } else {
        cur += u'"';  // "" after a closing quote: a literal quote, outside quotes
        quotes = 0;
      }
      continue;
    }
    cur += c;
    ++i;
  }
  if (inArg) {
    args.push_back(cur);
  }
  return args;
}

std::u16string QuoteArgument(std::u16string_view arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) {
    return std::u16string(arg);
  }
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (const char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

std::u16string JoinCommandLine(const std::vector<std::u16string>& args) {
  std::u16string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i == 0) {
      // The program name has no escapes: quote it when it holds a blank or is empty.
      const bool quote = args[0].empty() || args[0].find_first_of(u" \t") != std::u16string::npos;
      out += quote ? u"\"" + args[0] + u"\"" : args[0];
    } else {
      out += u' ';
      out += QuoteArgument(args[i]);
    }
  }
  return out;
}

}  // namespace jvxwin

extern "C" {

LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs) {
  if (!pNumArgs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::u16string> args;
  if (!lpCmdLine || !*lpCmdLine) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    args.push_back(jvxwin::Utf8ToUtf16(std::string(exe, n > 0 ? static_cast<size_t>(n) : 0)));
  } else {
    args = jvxwin::SplitCommandLine(jvxwin::View(lpCmdLine));
  }
  // One block: the pointer array, then the texts, so that one LocalFree releases it.
  size_t units = 0;
  for (const std::u16string& a : args) {
    units += a.size() + 1;
  }
  const size_t table = (args.size() + 1) * sizeof(LPWSTR);
  auto* block = static_cast<BYTE*>(LocalAlloc(0, table + units * sizeof(char16_t)));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto** argv = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<char16_t*>(block + table);
  for (size_t i = 0; i < args.size(); ++i) {
    argv[i] = text;
    std::memcpy(text, args[i].c_str(), (args[i].size() + 1) * sizeof(char16_t));
    text += args[i].size() + 1;
  }
  argv[args.size()] = nullptr;
  *pNumArgs = static_cast<int>(args.size());
  return argv;
}

}  // extern "C"
