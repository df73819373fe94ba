/*
 * Keeps a command line in two forms side by side: the whole text, and its parsed parts, namely
 * program, switches and loose arguments. ParseFromString fills both from one string, letting the
 * platform split it and sorting the pieces through IsSwitch. The Append methods for switches and
 * arguments extend text and parts together, quoting only what goes into the text. Lookups search
 * the switch map under a lower-cased name. A process-wide instance exists from Init until Reset.
 */
#include "jvxkit/JvxCommandLine.h"

#include <windows.h>

#include <cctype>

#include "jvxkit/JvxString.h"
#include "jvxkit/JvxStringConvert.h"

namespace Jvx {

// Owned here. Init deletes the previous object before making another, so a pointer from
// ForCurrentProcess is good only until the next Init or Reset.
CommandLine* CommandLine::current_process_commandline_ = nullptr;

namespace {

// Tried in this order, so the longer prefix has to come first: with "-" ahead of it, "--url" would
// yield the name "-url".
const char16_t* const kSwitchPrefixes[] = {u"--", u"-", u"/"};
const char16_t kSwitchValueSeparator = u'=';
const char16_t kSwitchTerminator[] = u"--";
const char kUrlSwitch[] = "url";

std::u16string Trimmed(const std::u16string& s) {
  CStringT<char16_t> t(s);
  t.Trim();
  return t.GetCData();
}

std::string Lowered(const std::string& s) {
  std::string out(s);
  for (char& c : out) {
    // tolower is undefined for negative values, so the char has to pass through unsigned char
    // first.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string ToAnsi(const std::u16string& s) {
  CStringT<char> out;
  out.AssignOther(s);
  return out.GetCData();
}

std::u16string FromAnsi(const std::string& s) {
  CStringT<char16_t> out;
  out.AssignOther(s);
  return out.GetCData();
}

std::string CutAtNul(const std::string& s) {
  const size_t nul = s.find('\0');
  return nul == std::string::npos ? s : s.substr(0, nul);
}

// The inverse of the platform's argument splitting.
std::u16string Quote(const std::u16string& arg) {
  if (arg.find_first_of(u" \\\"") == std::u16string::npos) {
    return arg;
  }
  std::u16string out(1, u'"');
  for (size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] == u'\\') {
      size_t end = i;
      while (end < arg.size() && arg[end] == u'\\') {
        ++end;
      }
      const size_t run = end - i;
      const bool beforeQuote = end == arg.size() || arg[end] == u'"';
      out.append(beforeQuote ? 2 * run : run, u'\\');
      // Leaves i on the last backslash of the run; the loop's own ++i then moves past it.
      i = end - 1;
    } else if (arg[i] == u'"') {
      out += u"\\\"";
    } else {
      out += arg[i];
    }
  }
  out += u'"';
  return out;
}

}  // namespace

CommandLine::CommandLine() = default;
CommandLine::CommandLine(NoProgram) {}
CommandLine::CommandLine(const CommandLine& other) = default;
CommandLine& CommandLine::operator=(const CommandLine& other) = default;
CommandLine::~CommandLine() = default;

void CommandLine::Init(const StringType& commandLine) {
  delete current_process_commandline_;
  current_process_commandline_ = new CommandLine;
  current_process_commandline_->ParseFromString(commandLine);
}

// Both parameters are ignored: the wide text held by the platform is parsed instead, so characters
// the narrow encoding lacks survive.
void CommandLine::Init(int /*argc*/, const char* const* /*argv*/) {
  const LPCWSTR line = GetCommandLineW();
  Init(StringType(line ? line : u""));
}

void CommandLine::Reset() {
  delete current_process_commandline_;
  current_process_commandline_ = nullptr;
}

// Null before the first Init and after Reset. The caller must not delete the result.
CommandLine* CommandLine::ForCurrentProcess() {
  return current_process_commandline_;
}

// Splits "--URL=a=b" into name "url" and value "a=b", since only the first separator after the
// prefix counts. The name is narrowed and lower-cased, the value kept as written. As "/" is a
// prefix too, /tmp/x is read as a switch named "tmp/x".
bool CommandLine::IsSwitch(const StringType& param, std::string& name, StringType& value) {
  name.clear();
  value.clear();
  for (const char16_t* prefix : kSwitchPrefixes) {
    const StringType p(prefix);
    if (param.compare(0, p.size(), p) != 0) {
      continue;
    }
    const size_t eq = param.find(kSwitchValueSeparator, p.size());
    const StringType rawName =
        eq == StringType::npos ? param.substr(p.size()) : param.substr(p.size(), eq - p.size());
    if (eq != StringType::npos) {
      value = param.substr(eq + 1);
    }
    name = Lowered(ToAnsi(rawName));
    return true;
  }
  return false;
}

void CommandLine::ParseFromString(const StringType& commandLine) {
  m_commandLine = Trimmed(commandLine);
  // Given an empty text, CommandLineToArgvW answers with the running executable's path, which
  // would end up in m_program. The trimming before it matters too: leading blanks would make the
  // first argument empty.
  if (m_commandLine.empty()) {
    return;
  }
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(m_commandLine.c_str(), &count);
  if (!argv) {
    return;
  }
  m_program = Trimmed(argv[0]);
  bool parseSwitches = true;
  for (int i = 1; i < count; ++i) {
    const StringType arg = Trimmed(argv[i]);
    std::string name;
    StringType value;
    // This test has to precede IsSwitch, which would take a bare "--" for a switch with an empty
    // name. Whatever follows the terminator is a loose argument, prefix or not.
    if (parseSwitches && arg == kSwitchTerminator) {
      parseSwitches = false;
      continue;
    }
    if (parseSwitches && IsSwitch(arg, name, value)) {
      if (name == kUrlSwitch) {
        m_bUrl = true;
      }
      // A switch given twice keeps its last value.
      m_switches[name] = value;
      continue;
    }
    m_args.push_back(arg);
  }
  // The array and its strings are one allocation, released together; the texts have been copied
  // out by now.
  LocalFree(argv);
}

bool CommandLine::HasSwitch(const std::string& name) const {
  return m_switches.count(Lowered(name)) != 0;
}

bool CommandLine::HasSwitch(const StringType& name) const {
  return HasSwitch(ToAnsi(name));
}

// An absent switch and one without a value both give an empty string; HasSwitch tells them apart.
// Once a url switch has been parsed, "action" and "initparam" read as empty here although
// HasSwitch still finds them.
CommandLine::StringType CommandLine::GetSwitchValueNative(const std::string& name) const {
  const std::string key = Lowered(name);
  // A launch URL carries the action and its parameters itself: they are not taken from switches.
  if (m_bUrl && (key == "action" || key == "initparam")) {
    return StringType();
  }
  const auto it = m_switches.find(key);
  return it == m_switches.end() ? StringType() : it->second;
}

std::string CommandLine::GetSwitchValueASCII(const std::string& name) const {
  return CutAtNul(ToAnsi(GetSwitchValueNative(name)));
}

FilePath CommandLine::GetSwitchValuePath(const std::string& name) const {
  return FilePath(CStringT<char16_t>(GetSwitchValueNative(name)));
}

FilePath CommandLine::GetProgram() const {
  return FilePath(CStringT<char16_t>(m_program));
}

void CommandLine::AppendSwitch(const std::string& name) {
  m_commandLine += u" --" + FromAnsi(name);
  m_switches[name] = StringType();
}

// The text gets the quoted value, the map the raw one: name "dir" with C:\a b adds --dir="C:\a b"
// to the text. An empty value is written without the separator.
void CommandLine::AppendSwitchNative(const std::string& name, const StringType& value) {
  StringType text = u"--" + FromAnsi(name);
  if (!value.empty()) {
    text += kSwitchValueSeparator;
    text += Quote(value);
  }
  m_commandLine += u' ';
  m_commandLine += text;
  m_switches[name] = value;
}

void CommandLine::AppendSwitchASCII(const std::string& name, const std::string& value) {
  AppendSwitchNative(name, FromAnsi(value));
}

void CommandLine::AppendSwitchPath(const std::string& name, const FilePath& path) {
  AppendSwitchNative(name, path.value().GetCData());
}

void CommandLine::AppendArgNative(const StringType& value) {
  m_commandLine += u' ';
  m_commandLine += Quote(value);
  m_args.push_back(value);
}

void CommandLine::AppendArg(const std::string& utf8) {
  AppendArgNative(CUtf8ToWide(utf8).GetCData());
}

void CommandLine::AppendArgPath(const FilePath& path) {
  AppendArgNative(path.value().GetCData());
}

void CommandLine::AppendArguments(const CommandLine& other, bool includeProgram) {
  if (includeProgram && &other != this) {
    m_program = other.m_program;
  }
  if (!m_commandLine.empty()) {
    m_commandLine += u' ';
  }
  m_commandLine += other.m_commandLine;
  for (const auto& [name, value] : other.m_switches) {
    m_switches[name] = value;
  }
}

void CommandLine::CopySwitchesFrom(const CommandLine& source,
                                   const char* const switches[],
                                   size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Null entries are skipped because a std::string cannot be built from one. A switch the source
    // holds without a value is copied bare.
    if (switches[i] && source.HasSwitch(std::string(switches[i]))) {
      AppendSwitchNative(switches[i], source.GetSwitchValueNative(switches[i]));
    }
  }
}

// Puts a launcher in front: wrapper "run --args" makes m_program "run" and the text "run --args "
// plus the old text. Switches and arguments stay as they were.
void CommandLine::PrependWrapper(const StringType& wrapper) {
  if (wrapper.empty()) {
    return;
  }
  const size_t space = wrapper.find(u' ');
  m_program = space == StringType::npos ? wrapper : wrapper.substr(0, space);
  m_commandLine = wrapper + u' ' + m_commandLine;
}

}  // namespace Jvx
