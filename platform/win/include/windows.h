#pragma once
// The Windows stand-in's umbrella header: product code includes <windows.h> as it would on
// Windows and gets the parts of the stand-in that exist.

#include <win/types.h>

#if __has_include(<win/nls.h>)
#include <win/nls.h>
#endif
#if __has_include(<win/oleauto.h>)
#include <win/oleauto.h>
#endif
#if __has_include(<win/com.h>)
#include <win/com.h>
#endif
#if __has_include(<win/module.h>)
#include <win/module.h>
#endif
#if __has_include(<win/fileapi.h>)
#include <win/fileapi.h>
#endif
#if __has_include(<win/registry.h>)
#include <win/registry.h>
#endif
#if __has_include(<win/prefix.h>)
#include <win/prefix.h>
#endif
#if __has_include(<win/folders.h>)
#include <win/folders.h>
#endif
#if __has_include(<win/process.h>)
#include <win/process.h>
#endif
#if __has_include(<win/shell.h>)
#include <win/shell.h>
#endif
#if __has_include(<win/shellobj.h>)
#include <win/shellobj.h>
#endif
#if __has_include(<win/security.h>)
#include <win/security.h>
#endif
#if __has_include(<win/version.h>)
#include <win/version.h>
#endif
#if __has_include(<win/trust.h>)
#include <win/trust.h>
#endif
#if __has_include(<win/dpapi.h>)
#include <win/dpapi.h>
#endif
#if __has_include(<win/timezone.h>)
#include <win/timezone.h>
#endif
#if __has_include(<win/clipboard.h>)
#include <win/clipboard.h>
#endif
#if __has_include(<win/input.h>)
#include <win/input.h>
#endif
#if __has_include(<win/debug.h>)
#include <win/debug.h>
#endif
#if __has_include(<win/window.h>)
#include <win/window.h>
#endif
#if __has_include(<win/winsta.h>)
#include <win/winsta.h>
#endif
#if __has_include(<win/message.h>)
#include <win/message.h>
#endif
#if __has_include(<win/picture.h>)
#include <win/picture.h>
#endif
#if __has_include(<win/resource.h>)
#include <win/resource.h>
#endif
#if __has_include(<win/dialog.h>)
#include <win/dialog.h>
#endif
