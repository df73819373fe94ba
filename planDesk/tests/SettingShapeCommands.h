#pragma once
// Commands of the settings window's state machine beyond those of any window: what a user does
// to see the options the window holds below its fold.

#include <UIlib.h>
#include <rapidcheck.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "UserCommandSupport.h"

namespace usercommand {

// A scroll bar dragged to a point of its range (its top, a quarter down, ... its end): the
// options stand where the bar says.
struct DragScrollBar : Command {
  int nPick = *rc::gen::inRange(0, 1000);
  int nQuarter = *rc::gen::inRange(0, 5);
  void run(const Model&, Sut& sut) const override {
    std::vector<DuiLib::CContainerUI*> vecScrolled;
    for (DuiLib::CContainerUI* p : Shown<DuiLib::CContainerUI>(sut)) {
      DuiLib::CScrollBarUI* pBar = p->GetVerticalScrollBar();
      if (pBar && pBar->IsVisible() && p->GetScrollRange().cy > 0) {
        vecScrolled.push_back(p);
      }
    }
    DuiLib::CContainerUI* p = Pick(vecScrolled, nPick);
    if (sut.Done() || !p) {
      return;
    }
    const std::string strCommand =
        "drag the bar of " + NameOf(p) + " to " + std::to_string(nQuarter) + "/4";
    const LONG nRange = p->GetScrollRange().cy;
    const LONG nWant = nRange * nQuarter / 4;
    SIZE szPos = p->GetScrollPos();
    szPos.cy = nWant;
    p->SetScrollPos(szPos);
    sut.pSession->Wait(50);
    if (p->GetScrollPos().cy != std::min(nWant, p->GetScrollRange().cy)) {
      sut.Found(strCommand + ": the bar stands at " + std::to_string(p->GetScrollPos().cy) +
                " of " + std::to_string(p->GetScrollRange().cy));
      return;
    }
    sut.Look(strCommand);
  }
  void show(std::ostream& os) const override {
    os << "drag scroll bar #" << nPick << " to " << nQuarter << "/4";
  }
};

// A thorough user tries what the window shows that they have not tried yet: a check box not yet
// turned to the state a click now turns it to, or a combo row not yet chosen, of those shown and
// enabled; once all are tried, nothing. (The options of a group, which choose among whole modes,
// are other commands'.)
struct TryUntried : Command {
  int nPick = *rc::gen::inRange(0, 1000);
  void run(const Model&, Sut& sut) const override {
    std::vector<std::pair<DuiLib::CControlUI*, int>> vecUntried;
    for (DuiLib::CCheckBoxUI* p : Shown<DuiLib::CCheckBoxUI>(sut)) {
      if (!sut.setTried.count(TriedKey(p))) {
        vecUntried.emplace_back(p, -1);
      }
    }
    // A combo once, at its first row not tried: a long list does not crowd out the rest.
    for (DuiLib::CComboUI* p : Shown<DuiLib::CComboUI>(sut)) {
      for (const int iRow : p->GetName().IsEmpty() ? std::vector<int>{} : ChoosableRows(p)) {
        if (iRow != p->GetCurSel() && !sut.setTried.count(NameOf(p) + "#" + std::to_string(iRow))) {
          vecUntried.emplace_back(p, iRow);
          break;
        }
      }
    }
    if (sut.Done() || vecUntried.empty()) {
      return;
    }
    const auto& [p, iRow] = vecUntried[static_cast<size_t>(nPick) % vecUntried.size()];
    if (iRow < 0) {
      ClickOption(sut, static_cast<DuiLib::COptionUI*>(p));
    } else {
      ChooseRow(sut, static_cast<DuiLib::CComboUI*>(p), iRow);
    }
  }
  void show(std::ostream& os) const override { os << "try something untried #" << nPick; }
};

// Every data-centre region shown is unchecked, one after the other: with the regions asked for,
// the window then says that one must be chosen.
struct UncheckEachRegion : Command {
  void run(const Model&, Sut& sut) const override {
    std::vector<DuiLib::CCheckBoxUI*> vecRows;
    for (DuiLib::CCheckBoxUI* p : Shown<DuiLib::CCheckBoxUI>(sut)) {
      for (DuiLib::CControlUI* pUp = p->GetParent(); pUp && p->GetCheck(); pUp = pUp->GetParent()) {
        const std::string strUp = NameOf(pUp);
        if (strUp == "panel_dc_list_left" || strUp == "panel_dc_list_right") {
          vecRows.push_back(p);
          break;
        }
      }
    }
    if (sut.Done() || vecRows.empty()) {
      return;
    }
    for (DuiLib::CCheckBoxUI* p : vecRows) {
      ClickOption(sut, p);
      if (sut.Done()) {
        return;
      }
    }
    const DuiLib::Automation::ControlState asked = sut.pSession->Query("chk_additional_dc_regions");
    if (asked.bVisible && asked.bChecked && !sut.pSession->Query("lb_check_dc_note").bVisible) {
      sut.Found("uncheck each region: nothing says that one must be chosen");
    }
  }
  void show(std::ostream& os) const override { os << "uncheck each region"; }
};

}  // namespace usercommand
