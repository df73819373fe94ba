#pragma once
// What the request actions share in reading the client's answers and in telling the user.

#include <json/value.h>
#include <win/types.h>

#include "jvxkit/JvxString.h"

namespace actiontext {

using W = Jvx::CStringT<char16_t>;

// Bit n of the installed client's capability word.
bool ClientHasBit(int nBit);
// "ibmNotes" for the notes host, "msOutlook" for the mail client.
W ClientKind();
// The leading decimal number of a text (a sign allowed); 0 when it starts with none.
int CodeOf(const char16_t* szText);
// Whole-text comparison ignoring ASCII case; a null text is empty.
bool IsNoCase(const char16_t* szText, const char16_t* szWhat);
// Case-sensitive substring test; a null text holds nothing.
bool Contains(const char16_t* szText, const char16_t* szWhat);
// Blanks removed at both ends and inside.
W WithoutBlanks(const W& str);
// Text before and after the first ";" (the whole text and nothing without one).
void SplitAtFirstSemicolon(const W& strText, W& strFirst, W& strRest);
// The n-th (from 1) ";"-separated field and the number of fields (an empty text has one).
W FieldOf(const W& strText, size_t nField);
size_t FieldCount(const W& strText);
// Announces a string through the accessibility announcer, above other windows.
void Announce(UINT nStringId);
// A box over the active window with caption 5101 (or the one given), OK only.
void ShowMessage(const W& strText, UINT nCaptionId = 5101);
// The client's answers to a payload it could not read.
bool IsInvalidParametersAnswer(const char16_t* szText);
// Logs the answer and shows string 5460 with 998.
void ShowInvalidParameters(const char16_t* szText);
// The answer as a JSON object; false (root untouched) for text that is not one.
bool ParseObject(const char16_t* szText, Json::Value& root);
// A member's value as text: strings as they stand, numbers and the rest in their JSON form,
// empty when absent or null.
W MemberAsText(const Json::Value& root, const char* szKey);
// Stores or updates, per element of "bosses", the profile kept under its "hostId".
void StoreBossProfiles(const Json::Value& root);

}  // namespace actiontext
