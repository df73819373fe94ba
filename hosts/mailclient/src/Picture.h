#pragma once
// Pictures of the client's windows. An appointment window: its fields, the body as the editor holds
// it with every bookmark's span outlined and named, and the add-ins' controls of its ribbon.

#include <cstdint>
#include <string>
#include <vector>

namespace mailclient {

class CAppointment;
class CCore;
class CExplorer;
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

// The picture of an explorer: the add-ins' controls of its ribbon, its folder, the calendar's
// selected slot and the folder's items; to strFile or to $JVX_PREFIX/run/pictures/explorer.svg.
std::string ExplorerPictureSvg(CCore& core,
                               CExplorer* pExplorer,
                               const std::vector<RibbonState>& vecRibbon);
bool SaveExplorerPicture(CCore& core,
                         CExplorer* pExplorer,
                         const std::vector<RibbonState>& vecRibbon,
                         const std::string& strFile,
                         std::string* pPath);

}  // namespace mailclient
