#pragma once
// The one-operation sink through which every answer of the meeting client reaches the scheduler
// core: the action number and the wide text (or null). Always called on the UI thread.

#include <cstdint>

class IToviOutlookPluginIPCSink {
 public:
  virtual void IPCActionReceived(uint32_t nAction, const char16_t* szText) = 0;

 protected:
  ~IToviOutlookPluginIPCSink() = default;
};
