#pragma once
// Kernel objects behind HANDLEs (processes, snapshots): a handle is the object's address, valid
// while it is in the live set, so a stale or foreign handle is refused instead of followed.

#include <functional>

#include <win/types.h>

namespace jvxwin::detail {

class CKernelObject {
 public:
  virtual ~CKernelObject() = default;
  // Whether a wait on the object is satisfied now.
  virtual bool Signalled() { return false; }
};

HANDLE RegisterObject(CKernelObject* pObject);
// Runs fn on the object under the handle lock; false for a handle that is not live.
bool WithObject(HANDLE h, const std::function<void(CKernelObject&)>& fn);
bool CloseObject(HANDLE h);

}  // namespace jvxwin::detail
