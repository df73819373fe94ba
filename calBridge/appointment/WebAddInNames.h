#pragma once
// The custom-property names under which the mail client keeps the data of the three editions of
// the service's web add-in ("cecp-" and each edition's identifier).

namespace calbridge {

inline constexpr const char16_t* O365_ADDIN_MAPI_MAME =
    u"cecp-6d1c2b9e-4f0a-4c7e-9b3d-2a8f5e1c7d40";
inline constexpr const char16_t* O365_ADDIN_MAPI_MAME_2 =
    u"cecp-a3e87f12-5b6d-4e09-8c21-7f4b9d0e3a65";
inline constexpr const char16_t* O365_ADDIN_MAPI_NAME_GOV =
    u"cecp-0f9b4c6a-2d7e-4b18-a5c3-e61d8b2f9074";

}  // namespace calbridge
