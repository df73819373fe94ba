#pragma once
// The picture of an appointment window: its fields, the body as the editor holds it with every
// bookmark's span outlined and named, and the add-ins' controls of its ribbon.

#include <cstdint>
#include <string>
#include <vector>

namespace mailclient {

class CAppointment;
struct RibbonState;

// A well-formed SVG document.
std::string InspectorPictureSvg(CAppointment* pItem, const std::vector<RibbonState>& vecRibbon);
// Writes the picture to strFile, or to $JVX_PREFIX/run/pictures/inspector-<id>.svg when it is
// empty (through a temporary file and a rename). The path written goes to pPath.
bool SaveInspectorPicture(CAppointment* pItem,
                          const std::vector<RibbonState>& vecRibbon,
                          const std::string& strId,
                          const std::string& strFile,
                          std::string* pPath);

}  // namespace mailclient
