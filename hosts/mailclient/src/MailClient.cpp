/*
 * Runs a mail client core with its add-ins from a text script and reports what happens as lines on
 * one output stream. RunScript reads a line, SplitCommandLine cuts it into words, and Run picks
 * the command by the first word and acts on the core, its items, windows and store. The answer
 * commands work ahead of time: they register callbacks that later act on windows and message boxes
 * while some other command runs. Those callbacks hold a pointer to the client, so the destructor
 * removes them. Start brings up the core before the add-ins, and Stop closes windows, add-ins and
 * core in that order.
 */
#include "MailClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

#include <dui/FileDriver.h>
#include <win/message.h>
#include <win/prefix.h>
#include <win/utf.h>
#include <win/window.h>

#include "Addin.h"
#include "Engine.h"
#include "Picture.h"

namespace mailclient {

namespace {

// Seconds in a day; local times here are plain second counts, so a date is a day number times this
// plus the seconds since midnight.
constexpr int64_t kDay = 86400;

// Gives the days from 1970-01-01 to a date, negative before it. Years are counted from March, so a
// leap day falls at the end of its year and the month lengths follow one formula. For 1970-01-01
// the year becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is
// 0.
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  // Division in C++ rounds towards zero, so a negative year is shifted by 399 first: year -1 then
  // falls in era -1 and yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // March counts as month 0 and February as month 11, so 1 March gives 0 and 1 January gives 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// "YYYY-MM-DD[ HH:MM]" (or with 'T') in the desktop's local time, as Unix seconds of local time.
bool ParseLocal(const std::string& s, int64_t* pLocal) {
  // "today HH:MM" and "tomorrow HH:MM": the desktop's date now, so that scripts need no date.
  for (const auto& [szWord, nDays] : {std::pair<const char*, int>{"today ", 0}, {"tomorrow ", 1}}) {
    // The blank belongs to the word, so "today" without a time does not match here and fails below
    // as a date.
    const std::string strWord(szWord);
    if (s.rfind(strWord, 0) != 0) {
      continue;
    }
    int h = -1, mi = -1;
    char tail = 0;
    // The last %c matches only when something follows the minutes: "today 09:30x" reads three
    // values instead of two and is refused.
    if (std::sscanf(s.c_str() + strWord.size(), "%2d:%2d%c", &h, &mi, &tail) != 2 || h < 0 ||
        h > 23 || mi < 0 || mi > 59) {
      return false;
    }
    const int64_t nLocal = UtcToZone(NowUtc(), std::u16string());
    // Rounds down to the day also before 1970: -3600 / 86400 is 0 with a negative remainder, so
    // the day becomes -1.
    const int64_t nDay = nLocal / kDay - (nLocal % kDay < 0 ? 1 : 0);
    *pLocal = (nDay + nDays) * kDay + h * 3600 + mi * 60;
    return true;
  }
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  char sep = 0;
  // The count of values read tells the forms apart: 3 is a date alone, which leaves the time at
  // 00:00, and 6 is a date with a time. A half-written time such as "2024-05-01 09" reads 5 and is
  // refused.
  const int n = std::sscanf(s.c_str(), "%4d-%2d-%2d%c%2d:%2d", &y, &mo, &d, &sep, &h, &mi);
  if (n != 3 && n != 6) {
    return false;
  }
  if (n == 6 && sep != ' ' && sep != 'T') {
    return false;
  }
  // DaysFromCivil checks nothing itself, and its month formula holds only for 1 to 12, so the
  // ranges are tested before the call.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59) {
    return false;
  }
  *pLocal = DaysFromCivil(y, mo, d) * kDay + h * 3600 + mi * 60;
  return true;
}

// The reverse of ParseLocal for output: moves a UTC time into the zone, splits it into day and
// seconds, and turns the day number back into a date by undoing the steps of DaysFromCivil.
std::string FormatLocal(int64_t nUtc, const std::u16string& strZone = std::u16string()) {
  const int64_t local = UtcToZone(nUtc, strZone);
  // Rounding down keeps secs within 0 to 86399 for times before 1970 too; otherwise the hours and
  // minutes would come out negative.
  int64_t days = local / kDay - (local % kDay < 0 ? 1 : 0);
  const int64_t secs = local - days * kDay;
  // Moves the zero point from 1970-01-01 to 1 March of year 0, where the 400-year eras of 146097
  // days begin.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  // Takes the leap days out before dividing by 365. Day 0 gives doe 135080, and (135080 - 92 + 3 -
  // 0) / 365 is 369, the year of the era that started in March 1969.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Months 10 and 11 of the March year are January and February, which belong to the next calendar
  // year; hence the 1 added to y below.
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", y, m, d, static_cast<int>(secs / 3600),
                static_cast<int>(secs % 3600 / 60));
  return buf;
}

std::string U8(const std::u16string& s) {
  return jvxwin::Utf16ToUtf8(s);
}
std::u16string U16(const std::string& s) {
  return jvxwin::Utf8ToUtf16(s);
}

// A text for one line of output: breaks shown as \r and \n.
std::string Escaped(const std::u16string& s) {
  std::string out;
  // Goes through the UTF-8 bytes one by one; that cannot split a character, because the bytes of a
  // multi-byte character are all above 0x7F. Backslashes already in the text are left as they are.
  for (char c : U8(s)) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Accepts a decimal number only if it fills the whole string: "12" passes, while "12x" and ""
// fail. *p is written only on success, so callers keep their default otherwise.
bool ParseInt(const std::string& s, int64_t* p) {
  if (s.empty()) {
    return false;
  }
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (*end) {
    return false;
  }
  *p = v;
  return true;
}

}  // namespace

// Cuts a line at blanks with a two-state scan, inside and outside quotes. Quotes may start in the
// middle of a word and do not end it: a"b c"d is the one word ab cd. On an unclosed quote it
// returns false, and pWords then holds just the words finished before it.
bool SplitCommandLine(const std::string& strLine,
                      std::vector<std::string>* pWords,
                      std::string* pError) {
  pWords->clear();
  std::string word;
  bool bInWord = false;
  bool bQuoted = false;
  for (size_t i = 0; i < strLine.size(); ++i) {
    const char c = strLine[i];
    if (bQuoted) {
      if (c == '\\' && i + 1 < strLine.size() &&
          (strLine[i + 1] == '"' || strLine[i + 1] == '\\')) {
        word += strLine[++i];
      } else if (c == '\\' && i + 1 < strLine.size() && strLine[i + 1] == 'n') {
        word += '\n';
        ++i;
      } else if (c == '"') {
        bQuoted = false;
      } else {
        word += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (bInWord) {
        pWords->push_back(word);
        word.clear();
        bInWord = false;
      }
      continue;
    }
    // A comment starts only where a word could start: in "a#b" the # is part of the word.
    if (c == '#' && !bInWord) {
      break;
    }
    // Set before the quote is looked at, so "" counts as a word, an empty one. This lets a script
    // pass an empty value, as in set 5 location "".
    bInWord = true;
    if (c == '"') {
      bQuoted = true;
    } else {
      word += c;
    }
  }
  if (bQuoted) {
    *pError = "a quote is not closed";
    return false;
  }
  if (bInWord) {
    pWords->push_back(word);
  }
  return true;
}

// The core is made first because the add-in host keeps working on it through a raw pointer. The
// core gets the same stream, so its lines and those of the commands come out in one sequence.
CMailClient::CMailClient(std::ostream* pOut) : m_pOut(pOut), m_pCore(std::make_unique<CCore>()) {
  m_pCore->m_pOut = pOut;
  m_pAddins = std::make_unique<CAddinHost>(m_pCore.get());
}

// Stop runs while the answers are still in place, so boxes and windows that appear during closing
// are answered too. Then the hook and the drivers go, since their lambdas capture this and would
// otherwise be called on a destroyed object.
CMailClient::~CMailClient() {
  Stop();
  if (m_bMessageHook) {
    jvxwin::SetMessageBoxHook({});
  }
  for (const std::string& strClass : m_vecAnsweredClasses) {
    DuiLib::Automation::UnregisterDriver(strClass);
  }
}

namespace {

// How long one wait of a user who waits for a window lets the message loop run.
constexpr uint32_t kWaitStepMs = 10;
// How long that user waits for a window at most: one the product never ends is then left to
// take its default, as a window nobody answers does, instead of holding the script forever.
constexpr auto kWaitLimit = std::chrono::seconds(60);

// The script's button names with their Windows ids. ButtonId and ButtonText read the table in
// opposite directions, so a new button needs only a new entry here.
constexpr std::pair<const char*, int> kButtons[] = {
    {"ok", IDOK},       {"cancel", IDCANCEL},     {"abort", IDABORT},
    {"retry", IDRETRY}, {"ignore", IDIGNORE},     {"yes", IDYES},
    {"no", IDNO},       {"tryagain", IDTRYAGAIN}, {"continue", IDCONTINUE}};

// Returns 0 for an unknown name, which cannot be mistaken for a button since none of the ids in
// the table is 0.
int ButtonId(const std::string& strName) {
  for (const auto& [szName, nId] : kButtons) {
    if (strName == szName) {
      return nId;
    }
  }
  return 0;
}

const char* ButtonText(int nId) {
  for (const auto& [szName, nButton] : kButtons) {
    if (nButton == nId) {
      return szName;
    }
  }
  return "?";
}

}  // namespace

// Runs one scripted step on a window and writes its result line. Output made during the step is
// collected in a local stream and added at the end, so a box raised by a click is reported below
// that click. Steps can nest: an inner one collects into the outer one's stream.
void CMailClient::RunAnswerStep(DuiLib::Automation::CSession& s,
                                const DuiLib::Automation::ScriptStep& step,
                                std::ostream& out) {
  // What the step causes (a message box, another window) is told after the step's line.
  std::ostringstream caused;
  // Both the client's and the core's stream are swapped, as either may write during the step. They
  // must be put back before this function returns, because caused ends with it.
  std::ostream* pOut = m_pOut;
  std::ostream* pCoreOut = m_pCore->m_pOut;
  m_pOut = &caused;
  m_pCore->m_pOut = &caused;
  const bool bOk = DuiLib::Automation::RunScriptStep(s, step);
  m_pOut = pOut;
  m_pCore->m_pOut = pCoreOut;
  const bool bPicture = step.strAction == "picture";
  if (!bOk || bPicture) {
    // A step that missed, or a picture, keeps the script in charge for its next step.
    s.MarkActed();
  }
  out << "event step " << step.strAction << " " << step.strName << (bOk ? " ok" : " failed")
      << "\n";
  if (bOk && bPicture) {
    out << "picture " << jvxwin::PrefixPath("run/pictures") << "/" << step.strName << ".svg\n";
  }
  out << caused.str();
}

// Registers a driver that plays the steps on windows of the class, one step for each call. The
// steps form one sequence shared by all these windows: with two steps, a first window that ends
// after one leaves the second step to the next window. With bWait the driver goes on waiting once
// the steps are used up.
void CMailClient::AnswerWindow(const std::string& strClass,
                               const std::vector<std::pair<std::string, std::string>>& vecSteps,
                               bool bWait) {
  // What the driver remembers between its calls: the next step, the windows already announced,
  // when waiting began for each window, and the windows whose wait has run out.
  struct CState {
    std::vector<DuiLib::Automation::ScriptStep> vecSteps;
    size_t nNext = 0;
    std::vector<HWND> vecSeen;
    std::map<HWND, std::chrono::steady_clock::time_point> mapWaitSince;
    std::vector<HWND> vecGaveUp;
  };
  // Shared, because the driver needs it long after this call has returned, and copies of the
  // lambda must go on counting the same steps.
  auto state = std::make_shared<CState>();
  for (const auto& [strAction, strName] : vecSteps) {
    DuiLib::Automation::ScriptStep step;
    step.strAction = strAction;
    step.strName = strName;
    state->vecSteps.push_back(step);
  }
  // Each class is noted once, however often a script answers it, so the destructor unregisters it
  // once.
  if (std::find(m_vecAnsweredClasses.begin(), m_vecAnsweredClasses.end(), strClass) ==
      m_vecAnsweredClasses.end()) {
    m_vecAnsweredClasses.push_back(strClass);
  }
  DuiLib::Automation::RegisterDriver(
      strClass, [this, strClass, state, bWait](DuiLib::Automation::CSession& s) {
        std::ostringstream discard;
        // The stream is looked up on every call and not captured, because RunAnswerStep replaces
        // it: a window opened by a step then writes into that step's collected output.
        std::ostream& out = m_pOut ? *m_pOut : discard;
        if (std::find(state->vecSeen.begin(), state->vecSeen.end(), s.GetHWND()) ==
            state->vecSeen.end()) {
          state->vecSeen.push_back(s.GetHWND());
          out << "event window " << strClass << "\n";
          // One picture per window of the class: its name without the characters of a path.
          std::string strName = "window-";
          // A class "My.Frame" gives "window-My-Frame" for its first window and
          // "window-My-Frame-2" for the second. The count belongs to the client and not to this
          // registration, so answering the class again does not restart the numbers.
          for (char c : strClass) {
            strName += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
          }
          const int nSeen = ++m_mapWindowPictures[strClass];
          if (nSeen > 1) {
            strName += "-" + std::to_string(nSeen);
          }
          if (DuiLib::Automation::SavePicture(s.GetHWND(), strName)) {
            out << "picture " << jvxwin::PrefixPath("run/pictures") << "/" << strName << ".svg\n";
          }
        }
        // Past its steps the driver does nothing: the window takes its default action.
        if (state->nNext < state->vecSteps.size()) {
          // The index moves on before the step runs, so if the step itself leads to another call
          // of the driver, that call takes the following step and does not repeat this one.
          const DuiLib::Automation::ScriptStep& step = state->vecSteps[state->nNext++];
          RunAnswerStep(s, step, out);
        } else if (bWait) {
          // The user only waits: the loop runs the window's messages and timers a short step,
          // and the driver is asked again while the window stays.
          const auto now = std::chrono::steady_clock::now();
          // try_emplace stores the time only at the first wait for this window and returns the
          // stored one afterwards, so the limit counts from the start of the wait and not from the
          // last call.
          const auto since = state->mapWaitSince.try_emplace(s.GetHWND(), now).first->second;
          if (now - since < kWaitLimit) {
            s.Wait(kWaitStepMs);
          } else if (std::find(state->vecGaveUp.begin(), state->vecGaveUp.end(), s.GetHWND()) ==
                     state->vecGaveUp.end()) {
            state->vecGaveUp.push_back(s.GetHWND());
            out << "event wait ended " << strClass << ": the window stayed\n";
          }
        }
      });
}

// Adds the answers behind those still unused and installs the hook at the first call. The queue is
// shared by all message boxes, which take one answer each in the order they appear, whatever their
// caption.
void CMailClient::AnswerMessages(const std::vector<int>& vecAnswers) {
  m_dequeAnswers.insert(m_dequeAnswers.end(), vecAnswers.begin(), vecAnswers.end());
  if (m_bMessageHook) {
    return;
  }
  m_bMessageHook = true;
  jvxwin::SetMessageBoxHook([this](const jvxwin::MessageBoxRecord& rec) {
    // Each box is pictured as the system lays it out, as each window is.
    const std::string strName = DuiLib::Automation::NextPictureName("messagebox");
    const bool bPictured = DuiLib::Automation::SaveMessageBoxPicture(rec, strName);
    // The picture is saved at once, but its line is printed through this lambda later, so that it
    // follows the event line of the box it shows.
    const auto picture = [&] {
      if (bPictured && m_pOut) {
        *m_pOut << "picture " << jvxwin::PrefixPath("run/pictures") << "/" << strName << ".svg\n";
      }
    };
    if (m_dequeAnswers.empty()) {
      picture();
      return 0;  // the box takes its default and says so
    }
    // The answer is used up even when the box has no such button. With "yes" queued and a box that
    // has only OK, the line ends in "(default)", 0 is returned, and the next box gets the next
    // answer.
    const int nAnswer = m_dequeAnswers.front();
    m_dequeAnswers.pop_front();
    const bool bHas =
        std::find(rec.vecButtons.begin(), rec.vecButtons.end(), nAnswer) != rec.vecButtons.end();
    if (m_pOut) {
      *m_pOut << "event message \"" << jvxwin::Utf16ToUtf8(rec.strCaption)
              << "\": " << Escaped(rec.strText) << " -> "
              << (bHas ? ButtonText(nAnswer) : "(default)") << "\n";
    }
    picture();
    return bHas ? nAnswer : 0;
  });
}

// Starts the core, then loads the add-ins if wanted, and fires the startup event last, when loaded
// add-ins have had the chance to subscribe. If the core fails, m_bStarted stays false and a later
// Stop does nothing.
bool CMailClient::Start(bool bAddins, std::string* pError) {
  if (!m_pCore->Start(pError)) {
    return false;
  }
  m_bStarted = true;
  if (bAddins) {
    // The core learns of the host before loading begins, so what it does while an add-in loads can
    // already reach the host.
    m_pCore->m_pAddins = m_pAddins.get();
    m_pAddins->LoadAll(m_pOut);
    m_pAddins->StartupComplete();
  }
  FireEvent(m_pCore->m_spApp->m_pEvents, DISPID_APP_STARTUP);
  return true;
}

// Shuts down in the reverse order of Start. It may be called more than once; the destructor calls
// it again after an explicit Stop.
void CMailClient::Stop() {
  if (!m_bStarted) {
    return;
  }
  // Cleared first, so a further call made during the shutdown returns at once.
  m_bStarted = false;
  // The main windows close first, each with its Close event, as when the user quits.
  while (!m_pCore->m_vecExplorers.empty()) {
    // A window that fails to close is dropped from the list by hand; without that the loop would
    // try the same last window forever.
    if (FAILED(m_pCore->CloseExplorer(m_pCore->m_vecExplorers.back()))) {
      m_pCore->m_vecExplorers.pop_back();
    }
  }
  if (m_pCore->m_spApp) {
    // Quit is fired before the add-ins are shut down, as they could not receive it afterwards. The
    // core's pointer to the host is cleared only after Shutdown, so the host is still reachable
    // while the add-ins leave.
    FireEvent(m_pCore->m_spApp->m_pEvents, DISPID_APP_QUIT);
  }
  m_pAddins->Shutdown();
  m_pCore->m_pAddins = nullptr;
  m_pCore->Stop();
}

// Runs lines until the input ends, a quit command is met or a line fails. Returns false only for a
// failed line, so quit counts as success. m_bQuit is not reset here: after a quit, another script
// on the same client runs no line.
bool CMailClient::RunScript(std::istream& in) {
  std::string line;
  int n = 0;
  while (!m_bQuit && std::getline(in, line)) {
    // Blank lines and comments are counted too, so the number in a message is the line's place in
    // the script.
    ++n;
    std::vector<std::string> words;
    std::string error;
    if (!SplitCommandLine(line, &words, &error)) {
      if (m_pOut) {
        *m_pOut << "line " << n << ": " << error << "\n";
      }
      return false;
    }
    if (words.empty()) {
      continue;
    }
    const bool bOk = Run(words);
    if (!bOk && m_pOut) {
      *m_pOut << "line " << n << " failed\n";
    }
    // Each command's output goes out when it ends: a person watching sees the script's progress,
    // and the lines of the programs the add-ins start, which share the output, stay whole.
    if (m_pOut) {
      m_pOut->flush();
    }
    if (!bOk) {
      return false;
    }
  }
  return true;
}

// Carries out one command; w must hold at least the command word, which RunScript ensures by
// skipping empty lines. Each branch returns by itself, true to let the script go on and false to
// end it. Errors are printed here as well, through the small helpers that follow.
bool CMailClient::Run(const std::vector<std::string>& w) {
  CCore& core = *m_pCore;
  std::ostringstream discard;
  std::ostream& out = m_pOut ? *m_pOut : discard;
  // Prints the error and returns false, so that a branch can leave with "return fail(...)" or
  // "condition || fail(...)".
  auto fail = [&](const std::string& s) {
    out << "error: " << s << "\n";
    return false;
  };
  auto hrOk = [&](HRESULT hr, const std::string& what) {
    if (FAILED(hr)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
      return fail(what + " failed (" + buf + ")");
    }
    return true;
  };
  // An item by "ID", or an occurrence by "ID@YYYY-MM-DD".
  auto item = [&](const std::string& s) -> CComObject<CAppointment>* {
    // Splits at the first '@'. Without one, at is npos and substr gives the whole word, so
    // "active" and "12" take the same path as "12@2024-05-01".
    const size_t at = s.find('@');
    int64_t id = 0;
    if (s.substr(0, at) == "active") {
      id = core.m_nActiveItem;
    } else if (!ParseInt(s.substr(0, at), &id)) {
      return nullptr;
    }
    // An item already in the core's map is used as it is, with its unsaved changes and its open
    // window; only others are asked of ItemFor.
    auto it = core.m_mapItems.find(id);
    CComObject<CAppointment>* p = it != core.m_mapItems.end() ? it->second.p : core.ItemFor(id);
    if (!p || at == std::string::npos) {
      return p;
    }
    int64_t local = 0;
    if (!ParseLocal(s.substr(at + 1), &local)) {
      return nullptr;
    }
    CComPtr<RecurrencePattern> spPattern;
    CComPtr<_AppointmentItem> spOcc;
    if (FAILED(p->GetRecurrencePattern(&spPattern)) ||
        FAILED(spPattern->GetOccurrence(UnixToDate(local), &spOcc))) {
      return nullptr;
    }
    // Two casts, from the interface to the class and then to its COM wrapper. They are not checked
    // at run time and rely on the occurrence being one of this program's own objects.
    return static_cast<CComObject<CAppointment>*>(static_cast<CAppointment*>(spOcc.p));
  };
  auto need = [&](size_t n) {
    if (w.size() < n) {
      fail("\"" + w[0] + "\" needs more arguments");
      return false;
    }
    return true;
  };
  // Finds the item named by word i and prints the error itself, so callers just return false on
  // null. The caller must have checked with need that the word exists.
  auto itemArg = [&](size_t i) -> CComObject<CAppointment>* {
    CComObject<CAppointment>* p = item(w[i]);
    if (!p) {
      fail("no item " + w[i]);
    }
    return p;
  };
  const std::string& cmd = w[0];

  if (cmd == "quit" || cmd == "exit") {
    m_bQuit = true;
    return true;
  }
  if (cmd == "echo") {
    for (size_t i = 1; i < w.size(); ++i) {
      out << (i > 1 ? " " : "") << w[i];
    }
    out << "\n";
    return true;
  }
  if (cmd == "wait") {
    int64_t ms = 0;
    if (!need(2) || !ParseInt(w[1], &ms) || ms < 0) {
      return fail("wait needs milliseconds");
    }
    if (w.size() == 2) {
      jvxwin::Advance(static_cast<uint32_t>(ms));
      return true;
    }
    // wait MS until open|closed|location [ID] / until has NAME [ID]: the loop runs until the
    // state holds (location: the item has one); without an id it is the active item's.
    const bool bHas = (w.size() == 5 || w.size() == 6) && w[2] == "until" && w[3] == "has";
    // The words are checked by count and place, "until" third and the condition fourth, so a
    // misspelt condition fails at once instead of waiting out its time.
    if (!bHas && ((w.size() != 4 && w.size() != 5) || w[2] != "until" ||
                  (w[3] != "open" && w[3] != "closed" && w[3] != "location"))) {
      return fail("wait MS until open|closed|location [ID], or wait MS until has NAME [ID]");
    }
    const size_t nItemAt = bHas ? 5 : 4;
    const std::string strItem = w.size() > nItemAt ? w[nItemAt] : std::string("active");
    // The item is looked up anew at each test, since it can disappear during the wait and "active"
    // can come to mean another one.
    auto holds = [&]() {
      CComObject<CAppointment>* p = item(strItem);
      if (!p) {
        return w[3] == "closed";  // a new item closed unsaved is gone with its window
      }
      if (w[3] == "location") {
        return !p->m_data.strLocation.empty();
      }
      if (!bHas) {
        const bool bOpen = p->m_pInspector && p->m_pInspector->m_bDisplayed;
        return w[3] == "open" ? bOpen : !bOpen;
      }
      // Holds when a property with this string name has type 0x001F, the one read as text here,
      // and its text is not empty. A property that exists but is still empty keeps the wait going.
      for (const auto& n : p->m_data.vecNamed) {
        if (n.bString && U8(n.strName) == w[4] && n.value.nType == 0x001F &&
            !n.value.strText.empty()) {
          return true;
        }
      }
      return false;
    };
    // Tests before each step, so "wait 0 until open" is a single test. The time is counted in
    // steps of 10 ms: "wait 25 until closed" tests at 0, 10, 20 and 30 and then fails.
    for (int64_t waited = 0; !holds(); waited += 10) {
      if (waited >= ms) {
        return fail("waited " + w[1] + " ms: the condition never held");
      }
      jvxwin::Advance(10);
    }
    return true;
  }
  if (cmd == "answer") {
    if (w.size() >= 2 && w[1] == "window") {
      // answer window CLASS [ACTION NAME ...] [wait]; without steps the windows are only looked
      // at; "picture NAME" saves the window as it is then; a last lone "wait" has the user wait,
      // past the steps, for each window to end itself
      static const char* const kActions[] = {"click",  "doubleClick", "check",
                                             "select", "focus",       "picture"};
      // After the class the words come in pairs, so an odd one left over at the end can only be
      // the "wait" option. "click ok wait" is one step and the option, while "click wait" is a
      // click on a control called wait.
      const bool bWait = w.size() > 3 && (w.size() - 3) % 2 == 1 && w.back() == "wait";
      const size_t nEnd = bWait ? w.size() - 1 : w.size();
      if (w.size() < 3 || (nEnd - 3) % 2 != 0) {
        return fail("answer window CLASS [ACTION CONTROL...] [wait]");
      }
      std::vector<std::pair<std::string, std::string>> vecSteps;
      for (size_t i = 3; i + 1 < nEnd; i += 2) {
        if (std::find_if(std::begin(kActions), std::end(kActions),
                         [&](const char* sz) { return w[i] == sz; }) == std::end(kActions)) {
          return fail("no window action " + w[i]);
        }
        // The name becomes part of a file name, so characters that could form a path are refused
        // before anything is registered.
        if (w[i] == "picture" &&
            std::find_if_not(w[i + 1].begin(), w[i + 1].end(), [](unsigned char c) {
              return std::isalnum(c) || c == '-' || c == '_';
            }) != w[i + 1].end()) {
          return fail("a picture's name is letters, digits, '-' and '_': " + w[i + 1]);
        }
        vecSteps.emplace_back(w[i], w[i + 1]);
      }
      AnswerWindow(w[2], vecSteps, bWait);
      return true;
    }
    if (!need(3) || w[1] != "message") {
      return fail("answer message BUTTON... | answer window CLASS [ACTION CONTROL...]");
    }
    // The names are all translated before any is queued, so a misspelt one leaves the queue
    // unchanged.
    std::vector<int> vecAnswers;
    for (size_t i = 2; i < w.size(); ++i) {
      const int nId = ButtonId(w[i]);
      if (!nId) {
        return fail("no button " + w[i]);
      }
      vecAnswers.push_back(nId);
    }
    AnswerMessages(vecAnswers);
    return true;
  }
  if (cmd == "list") {
    const std::string folder = w.size() > 1 ? w[1] : "Calendar";
    // Without a folder name the items of "Calendar" are listed. Times go through the default zone
    // of FormatLocal, not through the zone stored with the item.
    for (auto* p : core.ItemsIn(folder)) {
      out << p->m_data.nId << "  " << FormatLocal(p->m_data.nStartUtc) << " - "
          << FormatLocal(p->m_data.nEndUtc) << "  " << U8(p->m_data.strSubject);
      if (!p->m_data.strLocation.empty()) {
        out << "  @ " << U8(p->m_data.strLocation);
      }
      out << (p->m_data.bRecurring ? "  (recurring)" : "") << (p->m_data.bMail ? "  (mail)" : "")
          << "\n";
    }
    return true;
  }
  if (cmd == "new") {
    if (!need(2) || (w[1] != "appointment" && w[1] != "meeting" && w[1] != "mail")) {
      return fail("new appointment|meeting|mail [subject]");
    }
    if (w[1] == "mail") {
      auto* pMail = core.NewMail(w.size() > 2 ? U16(w[2]) : std::u16string());
      if (!pMail) {
        return fail("the mail cannot be stored");
      }
      out << "item " << pMail->m_data.nId << "\n";
      return true;
    }
    CComPtr<IDispatch> spDisp;
    if (!hrOk(core.m_spApp->CreateItem(olAppointmentItem, &spDisp), "CreateItem")) {
      return false;
    }
    // The new item comes back as a general IDispatch; it is asked for the appointment interface
    // and cast to the class, because the status and subject are written straight into its data and
    // not through the property setters.
    CComQIPtr<_AppointmentItem> spItem(spDisp);
    auto* p = static_cast<CAppointment*>(spItem.p);
    if (w[1] == "meeting") {
      p->m_data.nMeetingStatus = olMeeting;
    }
    if (w.size() > 2) {
      p->m_data.strSubject = U16(w[2]);
    }
    // Prints the id, which later commands need to name the item; this command does not save the
    // item.
    out << "item " << p->m_data.nId << "\n";
    return true;
  }
  if (cmd == "show") {
    if (!need(2)) {
      return false;
    }
    CComObject<CAppointment>* p = itemArg(1);
    if (!p) {
      return false;
    }
    const ApptData& d = p->m_data;
    // Indexed by State(), so the order must match the values it returns, from 0 for single to 3
    // for exception.
    static const char* kStates[] = {"single", "master", "occurrence", "exception"};
    out << "id: " << d.nId << "\n"
        << "subject: " << U8(d.strSubject) << "\n"
        << "location: " << U8(d.strLocation) << "\n"
        << "start: " << FormatLocal(d.nStartUtc) << "\n"
        << "end: " << FormatLocal(d.nEndUtc) << "\n"
        << "zone: " << U8(d.strStartZone) << "\n"
        << "status: " << d.nMeetingStatus << (d.bSent ? " (sent)" : "") << "\n"
        << "recurrence: " << kStates[p->State()] << "\n"
        << "folder: " << d.strFolder << "\n"
        << "kind: " << (d.bMail ? "mail" : "appointment") << "\n"
        << "saved: " << (p->m_bDirty ? "no" : "yes") << "\n";
    for (const auto& r : d.vecRecipients) {
      out << "recipient: " << U8(r.strName) << " <" << U8(r.strAddress) << "> "
          << (r.strAddressType.empty() ? "unresolved" : U8(r.strAddressType)) << " type " << r.nType
          << "\n";
    }
    for (const auto& n : d.vecNamed) {
      out << (n.bUserProperty ? "user property: " : "named property: ")
          << (n.bString ? U8(n.strName) : std::to_string(n.nId)) << " = ";
      if (n.value.nType == 0x001F) {
        out << Escaped(n.value.strText);
      } else {
        out << "(type " << n.value.nType << ")";
      }
      out << "\n";
    }
    for (const auto& b : d.vecBookmarks) {
      out << "bookmark: " << U8(b.strName) << " " << b.nStart << "-" << b.nEnd << "\n";
    }
    out << "body: " << Escaped(d.strBody) << "\n";
    return true;
  }
  if (cmd == "set") {
    if (!need(4)) {
      return false;
    }
    CComObject<CAppointment>* p = itemArg(1);
    if (!p) {
      return false;
    }
    const std::string& field = w[2];
    // The text fields share this value and return before any number is parsed, so a subject such
    // as "2024" stays text.
    CComBSTR value(U16(w[3]).c_str());
    if (field == "subject") {
      return hrOk(p->put_Subject(value), "set subject");
    }
    if (field == "location") {
      return hrOk(p->put_Location(value), "set location");
    }
    if (field == "body") {
      return hrOk(p->put_Body(value), "set body");
    }
    if (field == "billing") {
      return hrOk(p->put_BillingInformation(value), "set billing");
    }
    int64_t n = 0;
    if (field == "start" || field == "end") {
      if (!ParseLocal(w[3], &n)) {
        return fail("a time is YYYY-MM-DD HH:MM");
      }
      const DATE date = UnixToDate(n);
      return hrOk(field == "start" ? p->put_Start(date) : p->put_End(date), "set " + field);
    }
    // The zone is let through because its value is a name. An unknown field with a text value also
    // ends here, with the message about a number.
    if (!ParseInt(w[3], &n) && field != "zone") {
      return fail(field + " needs a number");
    }
    if (field == "duration") {
      return hrOk(p->put_Duration(static_cast<LONG>(n)), "set duration");
    }
    if (field == "sensitivity") {
      return hrOk(p->put_Sensitivity(static_cast<OlSensitivity>(n)), "set sensitivity");
    }
    if (field == "status") {
      return hrOk(p->put_MeetingStatus(static_cast<OlMeetingStatus>(n)), "set status");
    }
    if (field == "zone") {
      TIME_ZONE_INFORMATION tz{};
      if (!FindZone(U16(w[3]), &tz)) {
        return fail("no time zone " + w[3]);
      }
      // Changes the zone but keeps the clock time and the length. An item at 10:00 to 11:00 in a
      // zone one hour ahead of UTC starts at 09:00 UTC; moved to a zone five hours ahead it still
      // reads 10:00, now 05:00 UTC, and ends at 06:00 UTC. The local time must be taken before the
      // zone is overwritten.
      const int64_t local = UtcToZone(p->m_data.nStartUtc, p->m_data.strStartZone);
      const int64_t dur = p->m_data.nEndUtc - p->m_data.nStartUtc;
      p->m_data.strStartZone = p->m_data.strEndZone = U16(w[3]);
      p->m_data.nStartUtc = ZoneToUtc(local, p->m_data.strStartZone);
      p->m_data.nEndUtc = p->m_data.nStartUtc + dur;
      // The data was changed without a setter, so the item has to be told here.
      p->Touched(u"StartTimeZone");
      return true;
    }
    return fail("unknown field " + field);
  }
  if (cmd == "recipient") {
    if (!need(3)) {
      return false;
    }
    CComObject<CAppointment>* p = itemArg(1);
    if (!p) {
      return false;
    }
    CComPtr<Recipients> spList;
    CComPtr<Recipient> spRecipient;
    CComBSTR text(U16(w[2]).c_str());
    if (!hrOk(p->get_Recipients(&spList), "Recipients") ||
        !hrOk(spList->Add(text, &spRecipient), "Recipients.Add")) {
      return false;
    }
    // The recipient is already on the list when its type is read, so a wrong type fails the
    // command but leaves the recipient added.
    if (w.size() > 3) {
      static const std::map<std::string, LONG> kTypes = {{"organizer", olOrganizer},
                                                         {"required", olRequired},
                                                         {"optional", olOptional},
                                                         {"resource", olResource}};
      auto t = kTypes.find(w[3]);
      if (t == kTypes.end()) {
        return fail("a recipient type is organizer, required, optional or resource");
      }
      spRecipient->put_Type(t->second);
    }
    return true;
  }
  if (cmd == "recur") {
    if (!need(3)) {
      return false;
    }
    CComObject<CAppointment>* p = itemArg(1);
    if (!p) {
      return false;
    }
    // The numbers are the values of Outlook's OlRecurrenceType and are cast to it below; that
    // enumeration has no 4.
    static const std::map<std::string, LONG> kKinds = {{"daily", 0},   {"weekly", 1},
                                                       {"monthly", 2}, {"monthnth", 3},
                                                       {"yearly", 5},  {"yearnth", 6}};
    auto kind = kKinds.find(w[2]);
    if (kind == kKinds.end()) {
      return fail("recur ID daily|weekly|monthly|monthnth|yearly|yearnth [key=value ...]");
    }
    CComPtr<RecurrencePattern> sp;
    if (!hrOk(p->GetRecurrencePattern(&sp), "GetRecurrencePattern")) {
      return false;
    }
    sp->put_RecurrenceType(static_cast<OlRecurrenceType>(kind->second));
    // The options are applied one after another as written, after the type. When one fails, those
    // before it remain in effect.
    for (size_t i = 3; i < w.size(); ++i) {
      const size_t eq = w[i].find('=');
      if (eq == std::string::npos) {
        return fail("expected key=value, got " + w[i]);
      }
      const std::string key = w[i].substr(0, eq);
      const std::string val = w[i].substr(eq + 1);
      int64_t n = 0;
      if (key == "days") {
        // One bit for each weekday, so days combine with OR: "mo,we" gives 2 | 8, which is 10.
        static const std::map<std::string, LONG> kDays = {
            {"su", 1}, {"mo", 2}, {"tu", 4}, {"we", 8}, {"th", 16}, {"fr", 32}, {"sa", 64}};
        LONG mask = 0;
        std::stringstream ss(val);
        std::string day;
        while (std::getline(ss, day, ',')) {
          auto it = kDays.find(day);
          if (it == kDays.end()) {
            return fail("days are su,mo,tu,we,th,fr,sa");
          }
          mask |= it->second;
        }
        sp->put_DayOfWeekMask(static_cast<OlDaysOfWeek>(mask));
      } else if (key == "times") {
        if (val != "1601" && val != "1899") {
          return fail("times are reported on 1601 or 1899");
        }
        p->m_data.recurrence.bTimesOn1601 = val == "1601";
      } else if (key == "until") {
        if (!ParseLocal(val, &n)) {
          return fail("until needs YYYY-MM-DD");
        }
        // An end date or a count makes sense only for a series that ends, so the series is first
        // marked as having an end; "count" does the same.
        sp->put_NoEndDate(VARIANT_FALSE);
        sp->put_PatternEndDate(UnixToDate(n));
      } else if (ParseInt(val, &n)) {
        const LONG v = static_cast<LONG>(n);
        if (key == "interval") {
          sp->put_Interval(v);
        } else if (key == "day") {
          sp->put_DayOfMonth(v);
        } else if (key == "instance") {
          sp->put_Instance(v);
        } else if (key == "month") {
          sp->put_MonthOfYear(v);
        } else if (key == "count") {
          sp->put_NoEndDate(VARIANT_FALSE);
          sp->put_Occurrences(v);
        } else {
          return fail("unknown recurrence key " + key);
        }
      } else {
        return fail(key + " needs a number");
      }
    }
    return true;
  }
  if (cmd == "userprop") {
    if (!need(3)) {
      return false;
    }
    CComObject<CAppointment>* p = itemArg(1);
    if (!p) {
      return false;
    }
    CComPtr<UserProperties> spProps;
    CComPtr<UserProperty> spProp;
    CComBSTR name(U16(w[2]).c_str());
    CComVariant none;
    if (!hrOk(p->get_UserProperties(&spProps), "UserProperties")) {
      return false;
    }
    // With three words the property is read and printed, with a fourth it is added as text and
    // given that value.
    if (w.size() == 3) {
      spProps->Find(name, none, &spProp);
      if (!spProp) {
        return fail("no user property " + w[2]);
      }
      CComVariant v;
      spProp->get_Value(&v);
      // The value can have any variant type, so it is converted to text for printing; if that is
      // not possible, an empty text is shown.
      CComVariant text;
      VariantChangeType(&text, &v, 0, VT_BSTR);
      out << w[2] << " = " << (text.vt == VT_BSTR ? U8(Str(text.bstrVal)) : std::string()) << "\n";
      return true;
    }
    if (!hrOk(spProps->Add(name, olText, none, none, &spProp), "UserProperties.Add")) {
      return false;
    }
    return hrOk(spProp->put_Value(CComVariant(U16(w[3]).c_str())), "UserProperty.Value");
  }
  if (cmd == "open") {
    if (!need(2)) {
      return false;
    }
    CComObject<CAppointment>* p = itemArg(1);
    if (!p) {
      return false;
    }
    if (w.size() > 2) {
      // The window's size as the client restores it, before the add-ins hear of the window.
      int cx = 0, cy = 0;
      char tail = 0;
      // The extra %c catches trailing characters, so "800x600" reads two values and passes while
      // "800x600px" reads three and is refused.
      if (std::sscanf(w[2].c_str(), "%dx%d%c", &cx, &cy, &tail) != 2 || cx <= 0 || cy <= 0) {
        return fail("open ID [WIDTHxHEIGHT]");
      }
      CComObject<CInspector>* pInsp = core.InspectorFor(p, true);
      // The size is set only on a window not yet displayed; one that is already open keeps its
      // size.
      if (pInsp && !pInsp->m_bDisplayed) {
        pInsp->m_nWidth = cx;
        pInsp->m_nHeight = cy;
      }
    }
    return hrOk(core.OpenInspector(p), "open");
  }
  if (cmd == "save" || cmd == "send" || cmd == "delete") {
    if (!need(2)) {
      return false;
    }
    CComObject<CAppointment>* p = itemArg(1);
    if (!p) {
      return false;
    }
    const HRESULT hr = cmd == "save" ? p->Save() : cmd == "send" ? p->Send() : p->Delete();
    // E_ABORT stands for a cancelled action, which is a valid outcome: it is printed and the
    // script goes on. Other failures end it.
    if (hr == E_ABORT) {
      out << cmd << " cancelled\n";
      return true;  // the add-in said no: the command itself did its job
    }
    return hrOk(hr, cmd);
  }
  if (cmd == "close") {
    if (!need(2)) {
      return false;
    }
    CComObject<CAppointment>* p = itemArg(1);
    if (!p) {
      return false;
    }
    if (!p->m_pInspector) {
      return fail("item " + w[1] + " has no open window");
    }
    // Only the word "save" keeps the changes; without it the window closes and they are discarded.
    const OlInspectorClose mode = w.size() > 2 && w[2] == "save" ? olSave : olDiscard;
    const HRESULT hr = core.CloseInspector(p->m_pInspector, mode);
    if (hr == E_ABORT) {
      out << "close cancelled\n";
      return true;
    }
    return hrOk(hr, "close");
  }
  if (cmd == "slot") {
    int64_t s = 0, e = 0;
    // Both times are read and compared before the core's slot is touched, so a wrong line leaves
    // the old slot. They are then stored as UTC.
    if (!need(3) || !ParseLocal(w[1], &s) || !ParseLocal(w[2], &e) || e <= s) {
      return fail("slot \"YYYY-MM-DD HH:MM\" \"YYYY-MM-DD HH:MM\" (end after start)");
    }
    core.m_nSlotStart = ZoneToUtc(s, std::u16string());
    core.m_nSlotEnd = ZoneToUtc(e, std::u16string());
    return true;
  }
  if (cmd == "select") {
    // The ids are collected first and passed on together, so the selection changes in one step.
    // Without ids an empty list is passed.
    std::vector<int64_t> ids;
    for (size_t i = 1; i < w.size(); ++i) {
      int64_t id = 0;
      if (!ParseInt(w[i], &id)) {
        return fail("select takes item ids");
      }
      ids.push_back(id);
    }
    return hrOk(core.SelectItems(ids), "select");
  }
  if (cmd == "folder") {
    if (!need(2)) {
      return false;
    }
    const HRESULT hr = core.SwitchFolder(w[1]);
    if (hr == E_ABORT) {
      out << "folder switch cancelled\n";
      return true;
    }
    return hrOk(hr, "folder");
  }
  if (cmd == "shortcut") {
    if (!need(2) || w[1] != "new-meeting") {
      return fail("shortcut new-meeting");
    }
    return hrOk(core.NewMeetingFromShortcut(), "new meeting");
  }
  if (cmd == "explorer") {
    if (!need(2) || (w[1] != "open" && w[1] != "close")) {
      return fail("explorer open|close");
    }
    if (w[1] == "open") {
      return core.OpenExplorer() != nullptr || fail("no explorer");
    }
    return hrOk(core.CloseExplorer(core.ActiveExplorer()), "close explorer");
  }
  if (cmd == "ribbon" || cmd == "click") {
    if (!need(2)) {
      return false;
    }
    IDispatch* pWindow = nullptr;
    const char16_t* szRibbon = nullptr;
    // Index of the control id for click: 2 after "explorer", but 3 after "inspector", where the
    // item id comes in between.
    size_t next = 2;
    if (w[1] == "explorer") {
      // Casting a null window gives null again, so a missing explorer is caught by the common test
      // below.
      pWindow = static_cast<_Explorer*>(core.ActiveExplorer());
      szRibbon = kRibbonIdExplorer;
    } else if (w[1] == "inspector" && need(3)) {
      CComObject<CAppointment>* p = itemArg(2);
      if (!p) {
        return false;
      }
      if (!p->m_pInspector) {
        return fail("item " + w[2] + " has no open window");
      }
      pWindow = static_cast<_Inspector*>(p->m_pInspector);
      szRibbon = p->m_data.bMail ? kRibbonIdMailRead : kRibbonIdAppointment;
      next = 3;
    } else {
      return fail(cmd + " explorer|inspector ID ...");
    }
    if (!pWindow) {
      return fail("no such window");
    }
    if (cmd == "ribbon") {
      for (const RibbonState& s : m_pAddins->Show(pWindow, szRibbon)) {
        out << U8(s.control.strId) << (s.bVisible ? " visible" : " hidden")
            << (s.bImage ? " image" : "")
            << (s.control.strLabel.empty() ? "" : " \"" + U8(s.control.strLabel) + "\"") << "\n";
      }
      return true;
    }
    if (w.size() <= next) {
      return fail("click needs a control id");
    }
    // The result is kept until the queued input has been handled, so that input is processed even
    // when the click failed.
    const HRESULT hrClick = m_pAddins->Click(pWindow, szRibbon, U16(w[next]));
    // Once the click's call has returned, the loop handles the input the add-in sent.
    core.HandleQueuedInput();
    return hrOk(hrClick, "click " + w[next]);
  }
  if (cmd == "picture") {
    if (w.size() >= 2 && w[1] == "explorer") {
      CComObject<CExplorer>* pExp = core.ActiveExplorer();
      if (!pExp) {
        return fail("no explorer");
      }
      std::string path;
      // The ribbon's state is asked for at the moment of the picture, so it shows the controls as
      // they are now.
      const std::vector<RibbonState> ribbon =
          m_pAddins->Show(static_cast<_Explorer*>(pExp), kRibbonIdExplorer);
      if (!SaveExplorerPicture(core, pExp, ribbon, w.size() > 2 ? w[2] : std::string(), &path)) {
        return fail("the picture cannot be written");
      }
      out << "picture " << path << "\n";
      return true;
    }
    if (!need(3) || w[1] != "inspector") {
      return fail("picture explorer [FILE] | picture inspector ID [FILE]");
    }
    std::string path, error;
    if (!SaveInspectorPicture(w[2], w.size() > 3 ? w[3] : std::string(), &path, &error)) {
      return fail(error);
    }
    out << "picture " << path << "\n";
    return true;
  }
  if (cmd == "editor") {
    if (!need(3)) {
      return false;
    }
    CComObject<CAppointment>* p = itemArg(1);
    if (!p) {
      return false;
    }
    CDocModel& doc = p->Doc();
    const std::string& what = w[2];
    int64_t a = 0, b = 0;
    if (what == "text") {
      out << Escaped(doc.Text()) << "\n";
      return true;
    }
    if (what == "bookmarks") {
      // The range spans the whole document, so every bookmark within it is listed.
      for (const auto& bm : doc.BookmarksWithin(0, doc.Length())) {
        out << U8(bm.strName) << " " << bm.nStart << "-" << bm.nEnd << "\n";
      }
      return true;
    }
    if (what == "bookmark" && need(4)) {
      const BookmarkData* pMark = doc.FindBookmark(U16(w[3]));
      if (!pMark) {
        return fail("item " + w[1] + " has no bookmark " + w[3]);
      }
      const std::u16string strText = doc.Text();
      // Both ends are clamped to the text, since substr throws for a start past the end. In a text
      // of 10 characters a bookmark 4-20 prints the 6 characters from 4 on, and an end before the
      // start prints an empty line.
      const size_t nFrom =
          std::min(static_cast<size_t>(std::max(pMark->nStart, 0)), strText.size());
      const size_t nTo = std::min(static_cast<size_t>(std::max(pMark->nEnd, 0)), strText.size());
      out << Escaped(strText.substr(nFrom, nTo > nFrom ? nTo - nFrom : 0)) << "\n";
      return true;
    }
    if (what == "type" && need(5) && ParseInt(w[3], &a)) {
      doc.Insert(static_cast<int32_t>(a), U16(w[4]));
      // The text was changed in the document model directly, so the item is marked as unsaved by
      // hand; "erase" does the same.
      p->m_bDirty = true;
      return true;
    }
    if (what == "erase" && need(5) && ParseInt(w[3], &a) && ParseInt(w[4], &b)) {
      doc.Erase(static_cast<int32_t>(a), static_cast<int32_t>(b));
      p->m_bDirty = true;
      return true;
    }
    if (what == "caret" && need(4) && ParseInt(w[3], &a)) {
      // Without END both ends are equal, which is a plain caret; with END the range between them
      // is selected.
      b = a;
      if (w.size() > 4 && !ParseInt(w[4], &b)) {
        return fail("caret START [END]");
      }
      CInspector* pInsp = p->m_pInspector;
      CComPtr<IDispatch> spDoc;
      // The selection belongs to the editor of an open window, so unlike "type" and "erase", which
      // work on the model, this needs the item to be displayed.
      if (!pInsp || FAILED(pInsp->get_WordEditor(&spDoc)) || !spDoc) {
        return fail("item " + w[1] + " has no open editor");
      }
      return SetDocumentSelection(spDoc, static_cast<int32_t>(a), static_cast<int32_t>(b)) ||
             fail("not our document");
    }
    if (what == "protect" && need(5) && ParseInt(w[3], &a) && ParseInt(w[4], &b)) {
      CInspector* pInsp = p->m_pInspector;
      CComPtr<IDispatch> spDoc;
      if (!pInsp || FAILED(pInsp->get_WordEditor(&spDoc)) || !spDoc) {
        return fail("item " + w[1] + " has no open editor");
      }
      return SetDocumentProtection(spDoc, static_cast<int32_t>(a), static_cast<int32_t>(b)) ||
             fail("not our document");
    }
    if (what == "format") {
      CInspector* pInsp = p->m_pInspector;
      // An item without an open document prints nothing and still succeeds.
      if (pInsp && pInsp->m_spDocument) {
        for (const auto& line : DocumentFormatLog(pInsp->m_spDocument)) {
          out << line << "\n";
        }
      }
      return true;
    }
    return fail(
        "editor ID text|bookmarks|bookmark NAME|type POS TEXT|erase START END|caret START "
        "[END]|protect START "
        "END|format");
  }
  if (cmd == "directory" || cmd == "owner") {
    // Index of NAME: "directory" has the word "add" before it and "owner" does not, so the rest of
    // the parsing can be shared.
    const size_t first = cmd == "directory" ? 2 : 1;
    if (!need(first + 2) || (cmd == "directory" && w[1] != "add")) {
      return fail(
          "directory add NAME SMTP [ex=DN] [proxy=ADDRESS ...] [room] [list] | owner NAME SMTP "
          "[ex=DN]");
    }
    DirectoryEntry e;
    e.strName = U16(w[first]);
    e.strSmtp = U16(w[first + 1]);
    // The entry is completed before the store is touched, so an unknown option changes nothing.
    // "proxy=" may be repeated and collects addresses, while a second "ex=" replaces the first.
    for (size_t i = first + 2; i < w.size(); ++i) {
      if (w[i] == "room") {
        e.bRoom = true;
      } else if (w[i] == "list") {
        e.bList = true;
      } else if (w[i].rfind("ex=", 0) == 0) {
        e.strExAddress = U16(w[i].substr(3));
      } else if (w[i].rfind("proxy=", 0) == 0) {
        e.vecProxies.push_back(U16(w[i].substr(6)));
      } else {
        return fail("unknown directory option " + w[i]);
      }
    }
    if (cmd == "owner") {
      // The owner is a single entry and is replaced, while directory entries are appended. Either
      // change is written to the store right away.
      core.m_store.Data().owner = e;
    } else {
      core.m_store.Data().vecDirectory.push_back(e);
    }
    return core.m_store.Save() || fail("the store cannot be written");
  }
  return fail("unknown command " + cmd);
}

// Finds the item, collects its ribbon and lets the free function of the same name write the
// picture. It can be called without a script, so errors go to pError and not to the output.
bool CMailClient::SaveInspectorPicture(const std::string& strItem,
                                       const std::string& strFile,
                                       std::string* pPath,
                                       std::string* pError) {
  // An id of 0 means none found yet. If "active" is asked for while no item is active, the word
  // itself goes to ParseInt, which refuses it, and the error names it.
  int64_t id = strItem == "active" ? m_pCore->m_nActiveItem : 0;
  if (!id && !ParseInt(strItem, &id)) {
    *pError = "not an item id: " + strItem;
    return false;
  }
  auto it = m_pCore->m_mapItems.find(id);
  CComObject<CAppointment>* p =
      it != m_pCore->m_mapItems.end() ? it->second.p : m_pCore->ItemFor(id);
  if (!p) {
    *pError = "no item " + strItem;
    return false;
  }
  std::vector<RibbonState> ribbon;
  // Only an open window has a ribbon; without one the list stays empty and the picture is still
  // drawn.
  if (p->m_pInspector) {
    ribbon = m_pAddins->Show(static_cast<_Inspector*>(p->m_pInspector),
                             p->m_data.bMail ? kRibbonIdMailRead : kRibbonIdAppointment);
  }
  // The namespace must be written out, because inside the class the plain name would find this
  // method and not the free function.
  if (!mailclient::SaveInspectorPicture(p, ribbon, std::to_string(id), strFile, pPath)) {
    *pError = "the picture cannot be written";
    return false;
  }
  return true;
}

}  // namespace mailclient
