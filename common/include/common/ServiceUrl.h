#pragma once
// The allow-list of the service's own URLs: a URL, or a bare host, is allowed only when it
// matches one of the service's domain patterns (case-sensitive, whole text) and its host reads the
// same through the ANSI code page and through UTF-8.

#include <string>

#include "jvxkit/JvxString.h"

bool IsAllowedServiceUrl(const Jvx::CStringT<char16_t>& strUrl);

bool IsProductionServiceUrl(const Jvx::CStringT<char16_t>& strUrl);
bool IsChinaServiceUrl(const Jvx::CStringT<char16_t>& strUrl);
bool IsWebServerUrl(const Jvx::CStringT<char16_t>& strUrl);
bool IsDevelopmentServiceUrl(const Jvx::CStringT<char16_t>& strUrl);
bool IsGovDevelopmentServiceUrl(const Jvx::CStringT<char16_t>& strUrl);
bool IsGovServiceUrl(const Jvx::CStringT<char16_t>& strUrl);

// True when the text's host is the domain or a sub-domain of it (letters, digits, "-" and "."
// only).
bool IsHostInDomain(const Jvx::CStringT<char16_t>& strText,
                    const Jvx::CStringT<char16_t>& strDomain);
bool HasConsistentHostName(const Jvx::CStringT<char16_t>& strUrl);
// The host of an 8-bit URL: after "://", before "/", "?" or "#", after "@", before ":".
bool ExtractUrlHost(const std::string& strUrl, std::string& strHost);
// The text without one leading "." and without every ":digits" port.
Jvx::CStringT<char16_t> StripUrlPorts(const Jvx::CStringT<char16_t>& strText);
