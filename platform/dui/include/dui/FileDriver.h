#pragma once
// The file driver: plays the user of a program started as its own process, from a JSON script
// that the environment variable JVX_DUI_SCRIPT names. The library reads it when it is loaded, so
// a program needs no code of its own for it.
//
// The script:
//   {
//     "windows": {
//       "DuiUpdateConfirm": [
//         {"action": "check", "name": "chk_notshowagain"},
//         {"action": "picture", "name": "update-confirm"},
//         {"action": "click", "name": "btn_ok"}
//       ]
//     },
//     "messageBoxes": [7, "ok"]
//   }
// "windows" holds the steps of each window class, run one per user step (RegisterDriver with
// Script). Actions: click, doubleClick, setText / type (name, text), check (name, "checked",
// true by default), select, selectListItem / chooseComboItem (name, index), focus, blur,
// clickLink (name, index), key (vk), close (code), wait (ms), picture (name: SavePicture).
// "messageBoxes" answers the boxes in the order they are shown, by button id or by name (ok,
// cancel, abort, retry, ignore, yes, no, tryagain, continue); past its end a box takes its default.
//
// Every box shown and every step run goes to the transcript $JVX_PREFIX/run/duidriver.log, one
// JSON object a line:
//   {"kind":"messagebox","pid":..,"caption":"..","text":"..","buttons":[1,2],"answer":1,
//    "scripted":true,"picture":"<prefix>/run/pictures/messagebox-<n>.svg"}
// (each box is pictured, SaveMessageBoxPicture, under the first free NextPictureName).
//   {"kind":"step","pid":..,"window":"..","action":"click","name":"btn_ok","ok":true}
//   {"kind":"error","pid":..,"error":".."}   (a script that could not be used: nothing is played)

#include <dui/Automation.h>

#include <string>
#include <vector>

namespace DuiLib::Automation {

// One scripted user action.
struct ScriptStep {
  std::string strAction;
  std::string strName;
  std::string strText;
  int nIndex = 0;
  bool bChecked = true;
  int nCode = 0;  // close: the code; key: the virtual key
  uint32_t nMs = 0;
};

// A parsed script.
struct FileScript {
  std::vector<std::pair<std::string, std::vector<ScriptStep>>> vecWindows;
  std::vector<int> vecAnswers;
};

// Parses a script's text; false with the reason in strError when it is not a script (nothing of
// it is then used).
JVXDUI_API bool ParseFileScript(const std::string& strJson,
                                FileScript& script,
                                std::string& strError);

// Runs one step on a session, as the user would; false when it did not apply.
JVXDUI_API bool RunScriptStep(CSession& s, const ScriptStep& step);

// Registers the script's window drivers and its message-box answers; each box and step is
// written to the transcript.
JVXDUI_API void InstallFileScript(const FileScript& script);

// Reads and installs the script at the path; false (and an "error" line in the transcript) when
// it cannot be read or parsed.
JVXDUI_API bool InstallFileDriver(const std::string& strPath);

// The transcript's path in the current prefix.
JVXDUI_API std::string DriverTranscriptPath();

}  // namespace DuiLib::Automation
