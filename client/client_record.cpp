/*
 * Holds the one ClientRecord that the whole program shares.
 */
#include "client/client_record.h"

ClientRecord& TheClientRecord() {
  // It is built on the first call, so even callers that run before main find it ready.
  static ClientRecord record;
  return record;
}
