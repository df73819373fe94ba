// A property test of the update window over the descriptions a server may hand out: versions and
// minimum versions of any length and shape, forced or not, either policy, four languages and
// every dpi, high contrast on and off; checked through the layout check and the automation
// driver, and every control of its skin shown whole by some case.

#include <gtest/gtest.h>

#include <dui/Automation.h>

#include <win/utf.h>
#include <win/window.h>
#include <windows.h>

#include <rapidcheck.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "LauncherFixture.h"
#include "LauncherRun.h"
#include "LauncherWindowFixture.h"
#include "UpdateCheck.h"
#include "jvxtest/Coverage.h"
#include "jvxtest/Property.h"
#include "jvxtest/WorldText.h"

namespace launchertest {
namespace {

using DuiLib::Automation::CSession;

// Versions as servers write them, sane or not.
rc::Gen<std::string> VersionText() {
  // oneOf picks evenly among five shapes: fixed texts, long numeric versions, one unbroken run,
  // many short words, and arbitrary text. inRange leaves out its upper bound, so inRange(1, 60)
  // yields 1 to 59.
  return rc::gen::oneOf(
      rc::gen::element<std::string>("5.17.11", "5.16.0", "10.0.0.1234", "4294967295.4294967295",
                                    ""),
      rc::gen::map(rc::gen::inRange(1, 60),
                   [](int n) {
                     // n = 2 gives "5.4294967295.4294967295"; the longest, n = 59, has 1 + 59 * 11
                     // = 650 characters.
                     std::string s = "5";
                     for (int i = 0; i < n; ++i) {
                       s += ".4294967295";
                     }
                     return s;
                   }),
      rc::gen::map(rc::gen::inRange(1, 301),
                   [](int n) { return std::string(static_cast<size_t>(n), 'x'); }),
      rc::gen::map(rc::gen::inRange(1, 40),
                   [](int n) {
                     // Up to 39 words, 195 characters, with a space after each, so this text can
                     // wrap where the run of x above has no space to break at.
                     std::string s;
                     for (int i = 0; i < n; ++i) {
                       s += "word ";
                     }
                     return s;
                   }),
      // Any text in any script: the description bounds no string.
      jvxtest::GenWorldText(300));
}

class UpdateWindowProperty : public LauncherWindowTest {
 protected:
  // Writes the 64-bit registry view from either build; without KEY_WOW64_64KEY a 32-bit process
  // would be redirected to its own view of SOFTWARE.
  static void SetMachinePolicy(DWORD dw) {
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tovi\\OutlookPlugin", 0, nullptr, 0,
                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &hKey,
                        nullptr) == ERROR_SUCCESS) {
      RegSetValueExW(hKey, u"autoUpdate", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw),
                     sizeof(dw));
      RegCloseKey(hKey);
    }
  }
};

// Escapes a text for a JSON string.
std::string JsonText(const std::string& s) {
  std::string out;
  // Going byte by byte is enough for UTF-8: the bytes of a multi-byte character are all 0x80 or
  // above and can't be taken for a quote or a backslash.
  for (char c : s) {
    // An unescaped quote would end the JSON string early and turn the rest of the version into
    // broken syntax: a"b is written as a\"b.
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out;
}

// Each case writes a random description, runs the update check, and lets a script inspect the
// window while it is open. The script only collects what it finds; the assertions come after the
// check has returned, because RC_ASSERT throws and an exception should not travel out through the
// window's message handling.
TEST_F(UpdateWindowProperty, EveryDescriptionLeavesItsWindowWholeWithItsButtonsReachable) {
  // Declared outside the property so that it gathers over all cases; the last line of the test
  // judges the sum.
  jvxtest::ControlCoverage coverage;
  jvxtest::CheckProperty(
      [this, &coverage] {
        const jvxtest::DesktopMode mode = *jvxtest::GenDesktopMode();
        // Most descriptions are usable, so that most cases show the window.
        const std::string strVersion = *rc::gen::weightedOneOf<std::string>(
            {{3, rc::gen::just(std::string("5.17.11"))}, {2, VersionText()}});
        // The weights are turned round here: three cases in four draw an unusual minimum version,
        // while the version above is the plain one in at least three of five.
        const std::string strMinVersion = *rc::gen::weightedOneOf<std::string>(
            {{1, rc::gen::just(std::string("5.16.0"))}, {3, VersionText()}});
        const bool bForced = *rc::gen::arbitrary<bool>();
        const bool bPolicyOff = *rc::gen::arbitrary<bool>();
        jvxtest::DesktopModeGuard guard(mode);
        RC_ASSERT(guard.IsSet());
        // Written in both cases, so that no case runs under the policy left by the one before.
        SetMachinePolicy(bPolicyOff ? 0 : 1);
        // A check clears the update folder of what it did not install.
        RC_ASSERT(AddPackage("5.17.11.msi").has_filename());
        // A forced case reads
        // {"version":"5.17.11","installer":"5.17.11.msi","minVersion":"5.16.0","forceUpgrade":true}.
        // When not forced, the last member is absent instead of false.
        WriteVersionJson(R"({"version":")" + JsonText(strVersion) +
                         R"(","installer":"5.17.11.msi","minVersion":")" + JsonText(strMinVersion) +
                         "\"" + (bForced ? R"(,"forceUpgrade":true)" : "") + "}");
        // The script fills these through references, so they start empty in each case and must
        // outlive the run of the check.
        int nShown = 0;
        std::string strReport;
        std::vector<std::string> vecUnreached;
        std::vector<std::string> vecOutside;
        std::vector<std::string> vecUnclicked;
        std::vector<std::string> vecMirrored;
        DuiLib::Automation::RegisterDriver(
            "DuiUpdateConfirm", DuiLib::Automation::Script({[&](CSession& s) {
              s.MarkActed();
              ++nShown;
              const std::vector<DuiLib::Automation::LayoutFault> vecFaults =
                  DuiLib::Automation::CheckLayout(s.GetManager());
              strReport = DuiLib::Automation::LayoutReport(vecFaults);
              coverage.Record(s.GetManager(), vecFaults, mode.Name());
              // The version inserted into a sentence leaves the sentence's direction alone.
              for (const char* szLabel : {"lb_versionInfo", "lb_forceupdate"}) {
                DuiLib::CControlUI* p =
                    s.GetManager()->FindControl(jvxwin::Utf8ToUtf16(szLabel).c_str());
                // A label that is missing or hidden in this kind of window is passed over, not
                // counted as a failure.
                if (p && p->IsVisible() &&
                    jvxtest::LeavesDirectionOpen(std::u16string(p->GetText().GetData()))) {
                  vecMirrored.push_back(szLabel);
                }
              }
              // The client rectangle starts at 0,0, so its right and bottom are its width and
              // height, directly comparable with the control positions below.
              RECT rcClient{};
              GetClientRect(s.GetHWND(), &rcClient);
              std::vector<DuiLib::CControlUI*> vecStops;
              for (const char16_t* szName : {u"chk_notshowagain", u"btn_ok", u"btn_cancel"}) {
                DuiLib::CControlUI* p = s.GetManager()->FindControl(szName);
                // Only buttons the user can use now become stops; the later Tab checks expect
                // exactly these and ask nothing of a hidden or disabled one.
                if (p && p->IsVisible() && p->IsEnabled()) {
                  vecStops.push_back(p);
                  const RECT rc = p->GetPos();
                  if (rc.right > rcClient.right || rc.bottom > rcClient.bottom) {
                    vecOutside.push_back(jvxwin::Utf16ToUtf8(szName));
                  }
                  // A click at its centre lands on it.
                  DuiLib::CControlUI* pHit = s.GetManager()->FindControl(
                      POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
                  // The point may hit a child drawn inside the button, so the walk climbs through
                  // the parents. It ends at the button itself, or at null when something else
                  // covers the centre.
                  while (pHit && pHit != p) {
                    pHit = pHit->GetParent();
                  }
                  if (!pHit) {
                    vecUnclicked.push_back(jvxwin::Utf16ToUtf8(szName));
                  }
                }
              }
              std::vector<DuiLib::CControlUI*> vecWay;
              // The focus is noted before each Tab: vecWay[0] is where the window opened and
              // vecWay[i] is where i Tabs led. Three stops give five entries, leaving room for a
              // start outside the stops.
              for (size_t i = 0; i < vecStops.size() + 2; ++i) {
                vecWay.push_back(s.GetManager()->GetFocus());
                s.Key(VK_TAB);
              }
              // A set, because only reaching each stop matters here, not the order.
              const std::set<DuiLib::CControlUI*> setSeen(vecWay.begin(), vecWay.end());
              for (DuiLib::CControlUI* p : vecStops) {
                if (setSeen.count(p) == 0) {
                  vecUnreached.push_back(jvxwin::Utf16ToUtf8(p->GetName().GetData()));
                }
              }
              // Shift+Tab goes back the way Tab came, to the first stop it reached.
              const size_t nFirst =
                  std::find(vecStops.begin(), vecStops.end(), vecWay.front()) != vecStops.end() ? 0
                                                                                                : 1;
              // The loop above pressed Tab once more after its last note, so the focus is put back
              // on the last noted control first.
              s.GetManager()->SetFocus(vecWay.back());
              // With five entries i starts at 4 and the first press must land on vecWay[3]. The
              // walk is skipped if Tab already missed a stop, and ends at the first wrong step,
              // since later ones would only repeat it.
              for (size_t i = vecWay.size() - 1; i > nFirst && vecUnreached.empty(); --i) {
                s.Key(VK_TAB, MOD_SHIFT);
                if (s.GetManager()->GetFocus() != vecWay[i - 1]) {
                  vecUnreached.push_back("the way back by Shift+Tab at step " +
                                         std::to_string(vecWay.size() - i));
                }
              }
              // Comes last, as everything above reads live controls of the open window.
              s.Close(0);
            }}));
        const int nResult = RunOutlookPluginCheckForUpdate(u"/CheckForUpdate");
        RC_LOG() << "result " << nResult << "\n";
        // The plain version must always bring up the window; only a drawn one may be unusable and
        // offer nothing.
        RC_ASSERT(nShown > 0 || strVersion != "5.17.11");
        // The script refers to locals of this case, so it is removed before they go out of scope.
        DuiLib::Automation::ClearDrivers();
        // All findings are logged ahead of the assertions, because the first one that fails ends
        // the case.
        RC_LOG() << strReport;
        for (const std::string& str : vecUnreached) {
          RC_LOG() << "Tab does not reach " << str << "\n";
        }
        for (const std::string& str : vecOutside) {
          RC_LOG() << str << " lies outside the client area\n";
        }
        for (const std::string& str : vecUnclicked) {
          RC_LOG() << "no click reaches " << str << "\n";
        }
        // The tags show in the result how the cases were spread, and so whether enough of them
        // opened a window.
        RC_TAG(nShown > 0 ? (bForced ? "forced" : "prompt") : "nothing offered");
        // A description without a usable version offers nothing.
        if (nShown == 0) {
          return;
        }
        RC_ASSERT(strReport.empty());
        RC_ASSERT(vecUnreached.empty());
        RC_ASSERT(vecOutside.empty());
        RC_ASSERT(vecUnclicked.empty());
        for (const std::string& str : vecMirrored) {
          RC_LOG() << str << " leaves a direction open over the sentence after the version\n";
        }
        RC_ASSERT(vecMirrored.empty());
      },
      40);
  // Judged only after all 40 cases: a control hidden in one kind of window may be shown by
  // another.
  coverage.ExpectCovers(JVX_TEST_SOURCE_DIR "/../resources/koprc/XML/602.xml", {});
}

}  // namespace
}  // namespace launchertest
