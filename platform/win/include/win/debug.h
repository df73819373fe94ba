#pragma once
// The debugger output. OutputDebugStringA/W hand each text, as UTF-8, to the sink that a host
// or a test installs with jvxwin::SetDebugOutputSink; with no sink it goes to standard error, one
// line per call (a newline is added when the text has none).

#include <win/types.h>

#include <functional>
#include <string_view>

extern "C" {

// Text in the ANSI code page.
JVXWIN_API void WINAPI OutputDebugStringA(LPCSTR lpOutputString);
JVXWIN_API void WINAPI OutputDebugStringW(LPCWSTR lpOutputString);

}  // extern "C"

namespace jvxwin {

// Called once per OutputDebugString call, on the calling thread, with the text as given.
using DebugOutputSink = std::function<void(std::string_view strUtf8)>;

// Installs the sink (an empty one restores standard error); returns the previous sink.
JVXWIN_API DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

}  // namespace jvxwin
