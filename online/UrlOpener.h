// Hands a web address or mail link to the user's browser or mail program.
#pragma once
#include <string>

namespace df::online {

class IUrlOpener {
 public:
  virtual ~IUrlOpener() = default;
  // Opens the address without waiting; false when no program took it.
  virtual bool Open(const std::string& url) = 0;
};

}  // namespace df::online
