#pragma once
// What the user is told when the installation's own files cannot be read (the resource library
// that cannot be loaded, a window layout or dialog in it that cannot be built). The text is built
// in: the library it would come from is what is damaged.

#include <win/types.h>

// The caption and the text of the message, in the product's words.
const char16_t* DamagedInstallationCaption();
const char16_t* DamagedInstallationText();

// Tells the user in a message box (OK only, owned by hOwner) that the installation is damaged and
// should be repaired or reinstalled.
void TellDamagedInstallation(HWND hOwner);
