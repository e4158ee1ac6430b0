// The web request tests' servers: tests/net/server/test_server.py, started once for the
// test program under Wine (a Linux program started from the Windows side), with its test
// CA installed into the prefix's Root certificate store for as long as the program runs.
// The server lives until the program's control connection to it closes, so it ends with
// the program however the program ends.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "support/text.h"

class TestServers {
 public:
  // The servers of this test program, started on first use; nullptr when they could not be
  // started, with the reason in `why`.
  static const TestServers* Get(std::string& why);

  // http://127.0.0.1:PORT of the named server ("http", "proxy", …); https://localhost:PORT
  // for the https-* servers.
  Text Url(const std::string& server, const Text& path = "/") const;
  // The same with the host name localhost, for requests through a proxy at 127.0.0.1: Wine
  // sends a request straight to a proxy of the target's own host name.
  Text UrlByName(const std::string& server, const Text& path = "/") const;
  // 127.0.0.1:PORT of the named server, as a proxy setting.
  Text Address(const std::string& server) const;
  int Port(const std::string& server) const;

  std::map<std::string, int> ports;
};

// Fails the test when the servers cannot be started. They listen on free loopback ports,
// so they run with or without a private network namespace.
#define REQUIRE_TEST_SERVERS(servers)                                              \
  std::string servers##Why;                                                        \
  const TestServers* servers = TestServers::Get(servers##Why);                     \
  if (servers == nullptr) FAIL() << "the test servers did not start: " << servers##Why
