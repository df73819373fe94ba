// mailclient: the mail client of the stand-in desktop. Loads the registered add-ins, then runs
// the commands of a script (--script FILE, "-" for standard input) or the one command given on
// its command line; with neither it reads commands from standard input.
//
//   mailclient [--no-addins] [--plain-editor] [--no-editor-window] [--script FILE] [COMMAND ARG...]
//
// Exit code 0 when every command succeeded, 1 when one failed, 2 for a usage or start error, 3
// when another mail client runs on the desktop (the prefix): this one then does nothing.

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <win/com.h>

#include "Engine.h"
#include "MailClient.h"
#include "Store.h"

int main(int argc, char** argv) {
  bool bAddins = true;
  bool bPlain = false;
  bool bNoWindow = false;
  std::string strScript;
  std::vector<std::string> command;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (!command.empty()) {
      command.push_back(a);
    } else if (a == "--no-addins") {
      bAddins = false;
    } else if (a == "--plain-editor") {
      bPlain = true;
    } else if (a == "--no-editor-window") {
      bNoWindow = true;
    } else if (a == "--script" && i + 1 < argc) {
      strScript = argv[++i];
    } else if (a == "--help" || a == "-h") {
      std::cout << "mailclient [--no-addins] [--plain-editor] [--no-editor-window] [--script "
                   "FILE|-] [COMMAND ARG...]\n";
      return 0;
    } else if (a.rfind("--", 0) == 0) {
      std::cerr << "mailclient: unknown option " << a << "\n";
      return 2;
    } else {
      command.push_back(a);
    }
  }
  mailclient::CDesktopInstance instance;
  std::string strRunning;
  if (!instance.Acquire(&strRunning)) {
    std::cerr << "mailclient: " << strRunning << "\n";
    return 3;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int rc = 0;
  {
    mailclient::CMailClient client(&std::cout);
    client.Core().m_bPlainEditor = bPlain;
    client.Core().m_bNoEditorWindow = bNoWindow;
    std::string error;
    if (!client.Start(bAddins, &error)) {
      std::cerr << "mailclient: " << error << "\n";
      return 2;
    }
    bool bOk = true;
    if (!strScript.empty()) {
      if (strScript == "-") {
        bOk = client.RunScript(std::cin);
      } else {
        std::ifstream in(strScript);
        if (!in) {
          std::cerr << "mailclient: cannot read " << strScript << "\n";
          return 2;
        }
        bOk = client.RunScript(in);
      }
    }
    if (bOk && !command.empty() && !client.QuitRequested()) {
      bOk = client.Run(command);
    }
    if (strScript.empty() && command.empty()) {
      bOk = client.RunScript(std::cin);
    }
    client.Stop();
    rc = bOk ? 0 : 1;
  }
  CoUninitialize();
  return rc;
}
