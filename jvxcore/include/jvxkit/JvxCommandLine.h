/*
 * Holds a command line in two forms side by side: the text itself and its parsed parts (program,
 * switch map, argument list). Parsing fills the parts from a text, while the Append calls build a
 * line up piece by piece. Switch names are narrow strings and values are UTF-16, so the ASCII and
 * path calls are conversions around the native ones. One instance can be shared by the whole
 * process through a static pointer.
 */
#pragma once
// Jvx::CommandLine: a Windows command line as a program, switches ("--name=value", "-name",
// "/name") and plain arguments, and the building of command lines with Windows quoting.

#include <map>
#include <string>
#include <vector>

#include "jvxcore_export.h"
#include "jvxkit/JvxFilePath.h"

namespace Jvx {

class JVXCORE_API CommandLine {
 public:
  typedef std::u16string StringType;
  typedef std::map<std::string, StringType> SwitchMap;
  // A tag type: the default constructor is private, so outside code must write NO_PROGRAM to get a
  // line without a program.
  enum NoProgram { NO_PROGRAM };

  explicit CommandLine(NoProgram);
  CommandLine(const CommandLine& other);
  CommandLine& operator=(const CommandLine& other);
  ~CommandLine();

  // The process-wide instance.
  static void Init(const StringType& commandLine);
  static void Init(int argc, const char* const* argv);  // parses the process's own command line
  static void Reset();
  static CommandLine* ForCurrentProcess();
  static CommandLine* current_process_commandline_;

  void ParseFromString(const StringType& commandLine);

  bool HasSwitch(const std::string& name) const;
  bool HasSwitch(const StringType& name) const;
  StringType GetSwitchValueNative(const std::string& name) const;
  std::string GetSwitchValueASCII(const std::string& name) const;
  FilePath GetSwitchValuePath(const std::string& name) const;
  FilePath GetProgram() const;
  // Counts distinct names: the map holds one value per name, so a switch given twice counts once.
  size_t GetSwitchCount() const { return m_switches.size(); }
  const SwitchMap& GetSwitches() const { return m_switches; }
  const std::vector<StringType>& args() const { return m_args; }
  const StringType& command_line_string() const { return m_commandLine; }

  void AppendSwitch(const std::string& name);
  void AppendSwitchNative(const std::string& name, const StringType& value);
  void AppendSwitchASCII(const std::string& name, const std::string& value);
  void AppendSwitchPath(const std::string& name, const FilePath& path);
  void AppendArgNative(const StringType& value);
  void AppendArg(const std::string& utf8);
  void AppendArgPath(const FilePath& path);
  void AppendArguments(const CommandLine& other, bool includeProgram);
  // The array needs no terminating null, so count must not exceed its length.
  void CopySwitchesFrom(const CommandLine& source, const char* const switches[], size_t count);
  void PrependWrapper(const StringType& wrapper);

 private:
  CommandLine();
  // For "--name=value", name receives "name" and value receives "value".
  static bool IsSwitch(const StringType& param, std::string& name, StringType& value);

  StringType m_commandLine;
  StringType m_program;
  bool m_bUrl = false;
  SwitchMap m_switches;
  std::vector<StringType> m_args;
};

}  // namespace Jvx
