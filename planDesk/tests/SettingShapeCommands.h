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

}  // namespace usercommand
