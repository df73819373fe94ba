/*
 * Issues a numbered token for each accepted GDI+ startup and keeps it in a set until shutdown, so
 * GdiplusOpenCount can report how many are still open. The counter and the set share one mutex.
 */
#include <win/gdiplus.h>

#include <mutex>
#include <set>

namespace {

std::mutex g_lock;
std::set<ULONG_PTR> g_open;
// Starts at 1, so the first token is already nonzero.
ULONG_PTR g_next = 1;

void WINAPI NoHook(ULONG_PTR*) {}

}  // namespace

namespace Gdiplus {

Status WINAPI GdiplusStartup(ULONG_PTR* token,
                             const GdiplusStartupInput* input,
                             GdiplusStartupOutput* output) {
  if (token == nullptr || input == nullptr) {
    return InvalidParameter;
  }
  if (input->GdiplusVersion != 1) {
    return UnsupportedGdiplusVersion;
  }
  if (input->SuppressBackgroundThread && output == nullptr) {
    return InvalidParameter;
  }
  if (output != nullptr) {
    output->NotificationHook = reinterpret_cast<void*>(&NoHook);
    output->NotificationUnhook = reinterpret_cast<void*>(&NoHook);
  }
  std::lock_guard<std::mutex> lock(g_lock);
  *token = g_next++;
  g_open.insert(*token);
  return Ok;
}

void WINAPI GdiplusShutdown(ULONG_PTR token) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Erasing a token that is unknown or already closed changes nothing.
  g_open.erase(token);
}

}  // namespace Gdiplus

namespace jvxwin {

int GdiplusOpenCount() {
  std::lock_guard<std::mutex> lock(g_lock);
  return static_cast<int>(g_open.size());
}

}  // namespace jvxwin
