#pragma once
// Points the core's seams at the real dialogs: the module entry calls it once when the module is
// loaded; tests call it to run the real windows through the core.

// Installs the warning dialog and its ShouldShow, the about window, the template check and the
// announcer's process-wide functions.
void InstallDialogFactories();
