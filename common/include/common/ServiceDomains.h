#pragma once
// The service's own domains, as the allow-list of service URLs matches them. Each list is the
// inside of one regular-expression group (escaped names as alternatives); the frame around it
// (optional scheme, optional sub-domain labels, optional path) is the allow-list's. The allow-list
// itself (ServiceUrl.cpp) checks hosts against the same names written out as plain lists, with
// no regular expression; its tests hold both forms to the same answers.

// Production: five domains; the main one may carry one of the countries it is hosted in.
#define TOVI_PRODUCTION_DOMAINS \
  "tovi\\.us|tovi\\.com(\\.(cn|br|mx|de|fr|jp|au))?|tovimeetings\\.com|tovi\\.io|tovicdn\\.com"
// China: production and development under one country suffix.
#define TOVI_CHINA_DOMAINS "(tovi|tovidev)\\.com\\.cn"
// The named web server.
#define TOVI_WEB_SERVER_DOMAINS "www\\.toviweb\\.com"
// Development, under its own top-level suffix.
#define TOVI_DEVELOPMENT_DOMAINS "tovi-dev\\.net"
// Government and military development: four domains under one suffix.
#define TOVI_GOV_DEVELOPMENT_DOMAINS "(tovigov-dev|tovigov-qa|tovimil-dev|tovimil-qa)\\.us"
// The government service, under either of two suffixes.
#define TOVI_GOV_DOMAINS "tovigov\\.(us|com)"
// The military development domain, matched by host rather than by pattern.
#define TOVI_MILITARY_DEVELOPMENT_DOMAIN u"tovimil.dev"
