#pragma once
// The add-in's own class, interface, library and application ids, in one place: the registry
// scripts, the code and the installation use these values. The connector's class id is the
// product constant the launcher looks for.

#include <win/com.h>

#include "appointment/CalBridgeInterfaces.h"
#include "bridge/ToviUserProfileProxy.h"
#include "common/ProductIds.h"

JVX_DEFINE_GUID(APPID_calBridge, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a10");

JVX_DEFINE_GUID(CLSID_OutlookConnector, "8E3B5C2A-71D4-4F0B-9A6E-3C5D2B1F7A90");
JVX_DEFINE_GUID(CLSID_ExpEventsMan, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a11");
JVX_DEFINE_GUID(CLSID_AppService, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a12");
JVX_DEFINE_GUID(CLSID_ExplorerService, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a13");
JVX_DEFINE_GUID(CLSID_MyMailEvents, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a14");
JVX_DEFINE_GUID(CLSID_ExpEvents, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a15");
JVX_DEFINE_GUID(CLSID_ToviApp, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a16");
JVX_DEFINE_GUID(CLSID_MyApptEvents, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a17");
JVX_DEFINE_GUID(CLSID_ToviExp, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a19");

JVX_DECLARE_IID(IOutlookConnector, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a21");
JVX_DECLARE_IID(IExpEventsMan, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a22");
JVX_DECLARE_IID(IAppService, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a23");
JVX_DECLARE_IID(IExplorerService, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a24");
JVX_DECLARE_IID(IMyMailEvents, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a25");
JVX_DECLARE_IID(IExpEvents, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a26");
JVX_DECLARE_IID(IToviApp, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a27");
JVX_DECLARE_IID(IMyApptEvents, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a28");
JVX_DECLARE_IID(IToviExp, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a2a");

// The ribbon objects' internal interfaces (not in the type library).
JVX_DECLARE_IID(ICustAdviser, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a31");
JVX_DECLARE_IID(ICustApp, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a32");
JVX_DECLARE_IID(ICustCtrl, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a33");
JVX_DECLARE_IID(ICustAppt, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a34");
JVX_DECLARE_IID(ICustExp, "7c1b0100-5a2e-4d61-9f3a-0c8e2b6d4a35");
