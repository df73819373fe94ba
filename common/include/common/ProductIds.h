#pragma once
// Identifiers the deliverables share: the add-in registers its connector class under this id,
// the launcher looks for it there; other programs that wait for an update check use the events'
// names. Changing one breaks the programs already installed.

// The add-in's connector class ("OutlookConnector"), in registry form without braces.
#define TOVI_OUTLOOK_CONNECTOR_CLSID u"8E3B5C2A-71D4-4F0B-9A6E-3C5D2B1F7A90"
// The Lync plug-in's application id, in registry form without braces.
#define TOVI_LYNC_PLUGIN_APP_ID u"4A9D1E63-2B7C-4E58-8F10-6D3A9C2E5B47"

// Single-instance events of the two update checks.
#define TOVI_CHECK_FOR_UPDATE_EVENT u"Global\\kCheckForUpdate_1F6C2D8E-94A3-4B7E-A5D1-0E8B3C7F2A64"
#define TOVI_LYNC_CHECK_FOR_UPDATE_EVENT \
  u"Global\\kLyncPluginCheckForUpdate_6B2E9F41-3C8D-47A5-B0E6-9D1F4A7C3E28"
