#pragma once
// The error types that travel inside the plug-in. An Exception's message is what the user
// reads in the error box, so it must be a complete, user-facing sentence.
#include <stdexcept>
#include <string>

namespace spacegauge {

class Exception : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The work has nobody left to do it for (the dock has finalized the plug-in while a call was
// still on its way out): guards unwind it quietly, with no box and the normal result.
class Cancelled : public std::exception {
  public:
    const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace spacegauge
