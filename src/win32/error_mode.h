#pragma once
// An empty card reader or disc drive must not make Windows ask the user to insert a disk: the
// calling thread's queries run with critical-error boxes off, and the host's own error mode is
// never left changed.
#include <windows.h>

namespace spacegauge {

class CriticalErrorBoxesOff {
  public:
    CriticalErrorBoxesOff();
    ~CriticalErrorBoxesOff();
    CriticalErrorBoxesOff(const CriticalErrorBoxesOff&) = delete;
    CriticalErrorBoxesOff& operator=(const CriticalErrorBoxesOff&) = delete;

  private:
    DWORD previous_ = 0;
    bool threadMode_ = false;
};

}  // namespace spacegauge
