// The command-line parser on arbitrary text, and quoting: an argument we build is read back
// as the same single argument by the platform's splitting rules.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "jvxkit/JvxCommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  Jvx::CommandLine parsed(Jvx::CommandLine::NO_PROGRAM);
  parsed.ParseFromString(text);
  for (const auto& [name, value] : parsed.GetSwitches()) {
    parsed.GetSwitchValueNative(name);
  }

  // Quoting covers space, backslash and quote; other blanks and NULs are outside its promise,
  // and the parser trims each argument.
  const std::u16string arg = text.c_str();
  if (arg.empty() || arg.find_first_of(u"\t\r\n\v\f") != std::u16string::npos ||
      arg.front() == u' ' || arg.back() == u' ' || arg == u"--" || arg[0] == u'-' ||
      arg[0] == u'/') {
    return 0;
  }
  Jvx::CommandLine built(Jvx::CommandLine::NO_PROGRAM);
  built.AppendArgNative(arg);
  Jvx::CommandLine back(Jvx::CommandLine::NO_PROGRAM);
  back.ParseFromString(u"prog" + built.command_line_string());
  if (back.args().size() != 1 || back.args()[0] != arg) {
    std::abort();
  }
  return 0;
}
