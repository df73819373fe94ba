#pragma once
// The mail client: the engine with its add-ins, driven by commands (one per line in a script, or
// one on the program's command line). hosts/mailclient/README.md describes the commands.

#include <deque>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace DuiLib::Automation {
class CSession;
struct ScriptStep;
}  // namespace DuiLib::Automation

namespace mailclient {

class CCore;
class CAddinHost;

// A line split into words: blanks separate, double quotes group ("\"" and "\\" inside them),
// '#' at the start of a word begins a comment. False with a message for an unterminated quote.
bool SplitCommandLine(const std::string& strLine,
                      std::vector<std::string>* pWords,
                      std::string* pError);

class CMailClient {
 public:
  // Reports go to pOut (null: nowhere).
  explicit CMailClient(std::ostream* pOut);
  ~CMailClient();
  CMailClient(const CMailClient&) = delete;
  CMailClient& operator=(const CMailClient&) = delete;

  // Loads the store, opens the explorer and, with bAddins, loads and connects the registered
  // add-ins (then OnStartupComplete). False with a message when the store cannot be read.
  bool Start(bool bAddins, std::string* pError);
  // Disconnects the add-ins and ends the engine; the store was written on every save.
  void Stop();

  // Runs one command; false (a message on the output) for an unknown or failed one.
  bool Run(const std::vector<std::string>& words);
  // Runs every line; stops at the first failing command or at "quit". True when none failed.
  bool RunScript(std::istream& in);
  bool QuitRequested() const { return m_bQuit; }

  CCore& Core() { return *m_pCore; }
  // The picture of an item's window: to strFile, or to the prefix's
  // run/pictures/inspector-<ID>.svg when it is empty. False with a message in pError.
  bool SaveInspectorPicture(const std::string& strItem,
                            const std::string& strFile,
                            std::string* pPath,
                            std::string* pError);
  CAddinHost& Addins() { return *m_pAddins; }

 private:
  // Message boxes take these answers in order (button ids), then their default button; each one
  // answered is reported as "event message".
  void AnswerMessages(const std::vector<int>& vecAnswers);
  // The windows of the class take these steps (action and control name), one per user step:
  // the first look at each window reports "event window CLASS" and saves its picture; a step
  // "picture NAME" saves another, and a step's line comes before what the step caused. With
  // bWait, past its steps the user waits for the window to end itself (a wait dialog that the
  // program ends on an answer) instead of giving it its default.
  void AnswerWindow(const std::string& strClass,
                    const std::vector<std::pair<std::string, std::string>>& vecSteps,
                    bool bWait);

  // One step of an answered window, told as "event step ACTION NAME ok|failed".
  void RunAnswerStep(DuiLib::Automation::CSession& s,
                     const DuiLib::Automation::ScriptStep& step,
                     std::ostream& out);

  std::ostream* m_pOut;
  std::deque<int> m_dequeAnswers;
  bool m_bMessageHook = false;
  std::vector<std::string> m_vecAnsweredClasses;
  // Windows pictured per class over the whole run: a second window of a class, answered by a
  // later "answer window", gets a picture of its own.
  std::map<std::string, int> m_mapWindowPictures;
  std::unique_ptr<CCore> m_pCore;
  std::unique_ptr<CAddinHost> m_pAddins;
  bool m_bQuit = false;
  bool m_bStarted = false;
};

}  // namespace mailclient
