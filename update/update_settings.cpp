/*
 * Turns the build-time update settings into the values callers read: the server address without
 * trailing slashes, the counter address, and the key bytes as a vector.
 */
#include "update/update_settings.h"

#include "update/update_build_settings.h"

Text UpdateBaseUrl() {
  // Every trailing '/' is dropped, so a path appended later, such as "/bbgg.txt", never produces a
  // doubled slash.
  Text url = kUpdateBaseUrl;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

Text VisitCounterUrl() { return kVisitCounterUrl; }

std::vector<unsigned char> BulletinPublicKey() {
  return std::vector<unsigned char>(std::begin(kBulletinPublicKey), std::end(kBulletinPublicKey));
}
