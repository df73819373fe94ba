#pragma once
// For test programs over the window library (platform/dui) only.
//
// Which controls of a skin a property's run showed whole: each look records the named controls
// shown (visible through their parents, with room on the window, a combo or a list with rows)
// that the layout check did not name, under the desktop mode of the case ("120 dpi ja"). The
// coverage test then names every control of the skin that no case showed, but those a window never
// shows (each with why).

#include <UIlib.h>
#include <dui/Automation.h>
#include <rapidcheck.h>
#include <win/prefix.h>
#include <win/utf.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "jvxtest/Dpi.h"
#include "jvxtest/HighContrast.h"

namespace jvxtest {

// The desktop a case runs on: its dpi, the user's language and high contrast.
struct DesktopMode {
  int nDpi = 96;
  int nLanguage = 0x0409;
  bool bHighContrast = false;
  // "144 dpi ja hc": the coverage's mode.
  std::string Name() const {
    const char* szLanguage = nLanguage == 0x0411   ? "ja"
                             : nLanguage == 0x0419 ? "ru"
                             : nLanguage == 0x040C ? "fr"
                                                   : "en";
    return std::to_string(nDpi) + " dpi " + szLanguage + (bHighContrast ? " hc" : "");
  }
};

inline void showValue(const DesktopMode& mode, std::ostream& os) {
  os << mode.Name();
}

inline rc::Gen<DesktopMode> GenDesktopMode() {
  return rc::gen::exec([] {
    DesktopMode mode;
    mode.nDpi = *rc::gen::element(96, 120, 144, 192);
    mode.nLanguage = *rc::gen::element(0x0409, 0x040C, 0x0411, 0x0419);
    mode.bHighContrast = *rc::gen::arbitrary<bool>();
    return mode;
  });
}

// Puts the desktop into the mode while it lives; the dpi and high contrast are set back after.
class DesktopModeGuard {
 public:
  explicit DesktopModeGuard(const DesktopMode& mode)
      : m_dpi(mode.nDpi),
        m_bSet(jvxwin::SetSettingInt("uiLanguage", mode.nLanguage) &&
               jvxwin::SetSettingBool("highContrast", mode.bHighContrast)) {
    // The system's mode, as the product follows it once it has started.
    DuiLib::CPaintManagerUI::SetHighContrastSupport(true);
    DuiLib::CPaintManagerUI::FollowSystemHighContrast();
  }
  ~DesktopModeGuard() { jvxwin::SetSettingBool("highContrast", false); }
  DesktopModeGuard(const DesktopModeGuard&) = delete;
  DesktopModeGuard& operator=(const DesktopModeGuard&) = delete;
  bool IsSet() const { return m_dpi.IsSet() && m_bSet; }

 private:
  HighContrastGuard m_highContrast;
  DpiGuard m_dpi;
  bool m_bSet;
};

// The names of a skin's controls: every element of the layout file with a name, but its fonts
// and its classes' defaults.
inline std::set<std::string> SkinControlNames(const std::string& strXmlPath) {
  std::ifstream in(strXmlPath);
  const std::string strXml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> setNames;
  const std::regex element(R"re(<([A-Za-z]+)\s[^>]*?\bname="([^"]+)")re");
  for (auto it = std::sregex_iterator(strXml.begin(), strXml.end(), element);
       it != std::sregex_iterator(); ++it) {
    if ((*it)[1] != "Font" && (*it)[1] != "Default") {
      setNames.insert((*it)[2]);
    }
  }
  return setNames;
}

class ControlCoverage {
 public:
  // Records what the window shows now that the faults do not name.
  void Record(DuiLib::CPaintManagerUI* pManager,
              const std::vector<DuiLib::Automation::LayoutFault>& vecFaults,
              const std::string& strMode) {
    std::set<std::string> setFaulty;
    for (const DuiLib::Automation::LayoutFault& fault : vecFaults) {
      std::istringstream words(fault.strKey);
      for (std::string str; words >> str;) {
        setFaulty.insert(str);
      }
    }
    RECT rcClient{};
    ::GetClientRect(pManager->GetPaintWindow(), &rcClient);
    std::set<std::string>& setShown = m_mapShown[strMode];
    Walk(pManager->GetRoot(), rcClient, setFaulty, setShown);
  }
  // Records a control shown outside a window's tree (a row the window builds from a skin of
  // its own), when it is shown and not faulty.
  void RecordName(const std::string& strName, const std::string& strMode) {
    m_mapShown[strMode].insert(strName);
  }
  // Whether some mode recorded the control shown whole: a generator goes after those it has not.
  bool Covers(const std::string& strName) const {
    for (const auto& [strMode, setShown] : m_mapShown) {
      if (setShown.count(strName)) {
        return true;
      }
    }
    return false;
  }
  // The skin's names that no mode recorded, but the excluded ones.
  std::vector<std::string> Missing(const std::set<std::string>& setSkin,
                                   const std::map<std::string, std::string>& mapExcluded) const {
    std::vector<std::string> vecMissing;
    for (const std::string& strName : setSkin) {
      if (mapExcluded.count(strName)) {
        continue;
      }
      bool bShown = false;
      for (const auto& [strMode, setShown] : m_mapShown) {
        bShown = bShown || setShown.count(strName) != 0;
      }
      if (!bShown) {
        vecMissing.push_back(strName);
      }
    }
    return vecMissing;
  }
  // How many of the skin's controls each mode showed: "96 dpi en: 40 of 52".
  std::string Table(const std::set<std::string>& setSkin) const {
    std::string str;
    for (const auto& [strMode, setShown] : m_mapShown) {
      int n = 0;
      for (const std::string& strName : setShown) {
        n += setSkin.count(strName) ? 1 : 0;
      }
      str += strMode + ": " + std::to_string(n) + " of " + std::to_string(setSkin.size()) + "\n";
    }
    return str;
  }
  // The excluded controls the run showed after all: their reasons are wrong.
  std::vector<std::string> ShownExcluded(
      const std::map<std::string, std::string>& mapExcluded) const {
    std::vector<std::string> vec;
    for (const auto& [strName, strWhy] : mapExcluded) {
      for (const auto& [strMode, setShown] : m_mapShown) {
        if (setShown.count(strName)) {
          vec.push_back(strName);
          break;
        }
      }
    }
    return vec;
  }
  // Fails the test naming what the run never showed and each exclusion it showed after all.
  void ExpectCovers(const std::string& strSkinPath,
                    const std::map<std::string, std::string>& mapExcluded) const {
    const std::set<std::string> setSkin = SkinControlNames(strSkinPath);
    EXPECT_FALSE(setSkin.empty()) << strSkinPath;
    const std::vector<std::string> vecMissing = Missing(setSkin, mapExcluded);
    std::string strMissing;
    for (const std::string& str : vecMissing) {
      strMissing += str + " ";
    }
    EXPECT_TRUE(vecMissing.empty()) << "never shown whole: " << strMissing << "\n"
                                    << Table(setSkin);
    EXPECT_EQ(ShownExcluded(mapExcluded), std::vector<std::string>{});
  }

 private:
  // A combo or a list is shown with what it is for only with rows: an empty one covers nothing.
  static bool HasContent(DuiLib::CControlUI* p) {
    if (auto* pCombo = static_cast<DuiLib::CComboUI*>(p->GetInterface(u"Combo"))) {
      return pCombo->GetCount() > 0;
    }
    if (auto* pList = static_cast<DuiLib::CListUI*>(p->GetInterface(u"List"))) {
      return pList->GetCount() > 0;
    }
    return true;
  }
  static void Walk(DuiLib::CControlUI* p,
                   const RECT& rcClient,
                   const std::set<std::string>& setFaulty,
                   std::set<std::string>& setShown) {
    if (!p || !p->IsVisible()) {
      return;
    }
    const RECT rc = p->GetPos();
    const bool bRoom = rc.right > rc.left && rc.bottom > rc.top && rc.left < rcClient.right &&
                       rc.top < rcClient.bottom && rc.right > rcClient.left &&
                       rc.bottom > rcClient.top;
    const std::string strName = jvxwin::Utf16ToUtf8(std::u16string(p->GetName().GetData()));
    if (bRoom && !strName.empty() && !setFaulty.count(strName) && HasContent(p)) {
      setShown.insert(strName);
    }
    if (auto* pContainer = static_cast<DuiLib::CContainerUI*>(p->GetInterface(u"Container"))) {
      for (int i = 0; i < pContainer->GetCount(); ++i) {
        Walk(pContainer->GetItemAt(i), rcClient, setFaulty, setShown);
      }
    }
  }

  std::map<std::string, std::set<std::string>> m_mapShown;
};

}  // namespace jvxtest
