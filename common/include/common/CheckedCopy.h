#pragma once
// Copies of a file's bytes that nobody else can change, so that what was checked is what is used:
// a file in a new folder that only this user can open, or an anonymous file sealed against any
// change. Both are made from a descriptor already open, never from the path again.

#include <string>

// Copies every byte of the open file (from its start, whatever its offset) to the other one, at
// the other one's current offset. False on a read or write error.
bool CopyOpenFileBytes(int nFromFd, int nToFd);

// A copy of the open file named strFileName (a plain file name) in a new folder of mode 0700 made
// in strParentFolder: the folder's name is new, and the file is created there exclusively, never
// through a link. The copy's path, or empty (nothing left behind) when any of it fails.
std::string MakePrivateCopy(int nFd,
                            const std::string& strParentFolder,
                            const std::string& strFileName);
// Removes a copy MakePrivateCopy made, with its folder.
void RemovePrivateCopy(const std::string& strCopyPath);

// An anonymous file holding the open file's bytes, sealed against writing, growing and shrinking
// and closed on exec; -1 when it cannot be made. Its name, which /proc shows, is short and says
// which descriptor it copies ("SealedCopyOf.<nFd>"): a path of any length stays out of it, and
// the file it copies is found through that descriptor while it stays open. strShownName, when
// given, is the name instead: a copy that is known by a name of its own (a package the installer
// is given) rather than by the file it copies.
int MakeSealedCopy(int nFd, const std::string& strShownName = std::string());
