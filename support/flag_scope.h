// Sets a flag for the life of a scope, also when the scope is left early (a return, an
// exception): the "busy" flags that turn away a second operation while one runs.
#pragma once

class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};
