// The C run time's named locales over ICU collators.

#include <unicode/ucol.h>

#include <win/crtlocale.h>

#include <strings.h>

#include <cstring>
#include <string>

// Maps a run-time locale name to an ICU collator and compares UTF-16 strings with it.
// _create_locale looks the name up in a fixed table, opens the collator and hands the caller an
// object that owns it. _wcscoll_l only borrows that object, and _free_locale closes the collator
// before deleting the object, so a locale must outlive the comparisons made with it. An unknown
// name, another category or an ICU failure yields null, which _wcscoll_l answers with
// _NLSCMPERROR.
struct _jvx_crt_locale {
  UCollator* pCollator = nullptr;
};

namespace {

struct CrtLocaleName {
  const char* szName;  // the run time's name, without a code page
  const char* szIcu;   // the ICU locale
};

// The names the run time knows for the languages the product ships in.
const CrtLocaleName kNames[] = {
    {"Chinese_China", "zh_CN"},         {"Chinese_Taiwan", "zh_TW"},
    {"English_United States", "en_US"}, {"English_United Kingdom", "en_GB"},
    {"French_France", "fr_FR"},         {"German_Germany", "de_DE"},
    {"Italian_Italy", "it_IT"},         {"Spanish_Spain", "es_ES"},
    {"Japanese_Japan", "ja_JP"},        {"Portuguese_Brazil", "pt_BR"},
    {"Portuguese_Portugal", "pt_PT"},   {"Russian_Russia", "ru_RU"},
    {"Korean_Korea", "ko_KR"},          {"Vietnamese_Vietnam", "vi_VN"},
    {"Swedish_Sweden", "sv_SE"},
};

const char* IcuNameFor(const char* szLocale) {
  // The code page suffix plays no part in the lookup: "German_Germany.1252" is cut to
  // "German_Germany" and gives "de_DE".
  std::string strName(szLocale);
  const size_t nDot = strName.find('.');
  if (nDot != std::string::npos) {
    strName.resize(nDot);
  }
  for (const auto& name : kNames) {
    if (strcasecmp(name.szName, strName.c_str()) == 0) {
      return name.szIcu;
    }
  }
  return nullptr;
}

}  // namespace

extern "C" {

_locale_t _create_locale(int category, const char* locale) {
  if (!locale || (category != LC_ALL && category != LC_COLLATE)) {
    return nullptr;
  }
  const char* szIcu = IcuNameFor(locale);
  if (!szIcu) {
    return nullptr;
  }
  UErrorCode err = U_ZERO_ERROR;
  UCollator* pCollator = ucol_open(szIcu, &err);
  // U_FAILURE lets ICU's warnings through, so a collator that falls back to more general rules is
  // still accepted.
  if (U_FAILURE(err) || !pCollator) {
    return nullptr;
  }
  _locale_t p = new _jvx_crt_locale();
  p->pCollator = pCollator;
  return p;
}

void _free_locale(_locale_t locale) {
  if (locale) {
    ucol_close(locale->pCollator);
    delete locale;
  }
}

int _wcscoll_l(const char16_t* string1, const char16_t* string2, _locale_t locale) {
  if (!string1 || !string2 || !locale || !locale->pCollator) {
    return _NLSCMPERROR;
  }
  // A length of -1 makes ICU read up to the NUL, so both strings must be terminated.
  switch (ucol_strcoll(locale->pCollator, string1, -1, string2, -1)) {
    case UCOL_LESS:
      return -1;
    case UCOL_EQUAL:
      return 0;
    default:
      return 1;
  }
}

}  // extern "C"
