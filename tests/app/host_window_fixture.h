// A host program's window on the test's private X server, for the frame's notices to it; the
// X library stays inside the fixture (its macros clash with the program's names).
#pragma once

#include <memory>

namespace xtest {

class HostWindowProbe {
  public:
    HostWindowProbe();
    ~HostWindowProbe();
    bool Open() const;
    unsigned long Id() const;
    // The next client message's 32-bit data words 0 and 1, if one came within a second.
    bool NextNotice(long* message, long* step);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace xtest
