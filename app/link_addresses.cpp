/*
 * Each of the six addresses comes from its compile definition, or is empty when the build defines
 * none, in the order of the Link enum.
 */
#include "app/link_addresses.h"

#ifndef QUELMAR_LINK_1
#define QUELMAR_LINK_1 ""
#endif
#ifndef QUELMAR_LINK_2
#define QUELMAR_LINK_2 ""
#endif
#ifndef QUELMAR_LINK_3
#define QUELMAR_LINK_3 ""
#endif
#ifndef QUELMAR_LINK_4
#define QUELMAR_LINK_4 ""
#endif
#ifndef QUELMAR_LINK_5
#define QUELMAR_LINK_5 ""
#endif
#ifndef QUELMAR_LINK_6
#define QUELMAR_LINK_6 ""
#endif

std::vector<Text> BuildLinkAddresses() {
  return {QUELMAR_LINK_1, QUELMAR_LINK_2, QUELMAR_LINK_3, QUELMAR_LINK_4, QUELMAR_LINK_5, QUELMAR_LINK_6};
}
