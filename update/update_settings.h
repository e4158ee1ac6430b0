// The update path's build-time settings (cmake/update.cmake): where the update server and
// the visit counter are, and the public key the bulletin signature is checked with.
#pragma once
#include <vector>

#include "support/text.h"

Text UpdateBaseUrl();     // scheme and host, no trailing '/'
Text VisitCounterUrl();   // the whole counter address with its query
std::vector<unsigned char> BulletinPublicKey();  // SubjectPublicKeyInfo, DER
