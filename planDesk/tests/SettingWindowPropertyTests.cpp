// A property test of the settings window over content as users bring it: account shapes, up to
// thirty alternate hosts of long addresses, a dial-in text of several lines, the four languages'
// layouts and three dpis, folded and expanded; checked through the layout check and the driver.

#include <dui/Automation.h>
#include <rapidcheck.h>

#include <set>
#include <string>
#include <vector>

#include "SettingSessionSupport.h"
#include "jvxtest/Dpi.h"
#include "jvxtest/Property.h"

namespace settingsession {
namespace {

using namespace DuiLib;

rc::Gen<std::string> Address() {
  return rc::gen::map(rc::gen::inRange(10, 72), [](int n) {
    std::string s = "alternate.host";
    while (static_cast<int>(s.size()) < n) {
      s += ".number";
    }
    return s.substr(0, static_cast<size_t>(n)) + "@co.example";
  });
}

// The enabled, visible controls Tab stops at, and whether Tab from the first reaches each.
std::vector<std::string> UnreachedByTab(CSession& s) {
  std::vector<CControlUI*> vecStops;
  std::vector<CControlUI*> vecTodo{s.GetManager()->GetRoot()};
  while (!vecTodo.empty()) {
    CControlUI* p = vecTodo.back();
    vecTodo.pop_back();
    if (!p || !p->IsVisible()) {
      continue;
    }
    if (p->IsEnabled() && p->IsTabStop()) {
      vecStops.push_back(p);
    }
    if (auto* pContainer = static_cast<CContainerUI*>(p->GetInterface(u"Container"))) {
      for (int i = pContainer->GetCount() - 1; i >= 0; --i) {
        vecTodo.push_back(pContainer->GetItemAt(i));
      }
    }
  }
  std::vector<std::string> vecUnreached;
  if (vecStops.empty()) {
    return vecUnreached;
  }
  std::set<CControlUI*> setSeen;
  s.GetManager()->SetFocus(vecStops.front());
  for (size_t i = 0; i < vecStops.size() + 2; ++i) {
    setSeen.insert(s.GetManager()->GetFocus());
    s.Key(VK_TAB);
  }
  for (CControlUI* p : vecStops) {
    if (setSeen.count(p) == 0) {
      vecUnreached.push_back(U8(W(p->GetName().GetData())));
    }
  }
  return vecUnreached;
}

TEST_F(SettingSession, PropertyEveryContentLeavesTheWindowWholeAndReachable) {
  jvxtest::CheckProperty(
      [this] {
        const int nDpi = *rc::gen::element(96, 120, 144);
        const int nLanguage = *rc::gen::element(0x0409, 0x0411, 0x0419, 0x040C);
        const int nShape = *rc::gen::inRange(0, 3);
        const std::vector<std::string> vecHosts =
            *rc::gen::container<std::vector<std::string>>(*rc::gen::inRange(0, 31), Address());
        const int nDialInLines = *rc::gen::inRange(0, 9);
        jvxtest::DpiGuard dpi(nDpi);
        RC_ASSERT(dpi.IsSet());
        RC_ASSERT(jvxwin::SetSettingInt("uiLanguage", nLanguage));
        if (nShape == 0) {
          LoadBasic(Host());
        } else {
          Load(Host().Bit("UserOption5Bit2"));
        }
        auto pWnd = NewWindow(nShape == 2 ? W(u"1112223334") : W());
        for (const std::string& str : vecHosts) {
          pWnd->m_vecAlternateHosts.push_back(Wd(str));
        }
        if (nShape == 2) {
          pWnd->m_bPstnEnabled = true;
          pWnd->m_bThirdPartyAudioEnabled = true;
          pWnd->m_nAudioOption = 3;
          std::string strDialIn;
          for (int i = 0; i < nDialInLines; ++i) {
            strDialIn += (i ? "\n" : "") + std::string("Dial +1 555 0100 ") + std::to_string(i);
          }
          pWnd->m_strThirdPartyAudio = Wd(strDialIn);
        }
        std::vector<std::string> vecFound;
        int nLooks = 0;
        const auto look = [&](const char* szState) {
          return Look([&, szState](CSession& s) {
            ++nLooks;
            s.Wait(50);  // the deferred relayout
            const std::string strReport =
                DuiLib::Automation::LayoutReport(DuiLib::Automation::CheckLayout(s.GetHWND()));
            if (!strReport.empty()) {
              vecFound.push_back(std::string(szState) + ": " + strReport);
            }
            for (const std::string& str : UnreachedByTab(s)) {
              vecFound.push_back(std::string(szState) + ": Tab does not reach " + str);
            }
            // Every chip and the input lie in the box, or its bar reaches them.
            CBuddySelectBoxUI* pBox = pWnd->AlternateHostBox();
            if (pBox && pBox->IsVisible()) {
              const RECT rcBox = pBox->GetPos();
              const RECT rcInset = pBox->GetInset();
              const int nHidden = pBox->GetScrollRange().cy - pBox->GetScrollPos().cy;
              for (int i = 0; i < pBox->GetCount(); ++i) {
                const RECT rc = pBox->GetItemAt(i)->GetPos();
                if (rc.right > rcBox.right - rcInset.right ||
                    rc.bottom - nHidden > rcBox.bottom - rcInset.bottom) {
                  vecFound.push_back(std::string(szState) + ": chip " + std::to_string(i) +
                                     " out of its box");
                }
              }
            }
          });
        };
        Play(*pWnd, {look("folded"), Click("btn_more"), look("expanded")});
        for (const std::string& str : vecFound) {
          RC_LOG() << str << "\n";
        }
        RC_ASSERT(nLooks == 2);
        RC_ASSERT(vecFound.empty());
      },
      12);
}

}  // namespace
}  // namespace settingsession
