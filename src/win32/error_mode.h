#pragma once
// An empty card reader or disc drive must not make Windows ask the user to insert a disk: the
// calling thread's queries run with critical-error boxes off. From Windows 7 on that is the
// thread's own mode and the host's is never touched; on XP and Vista, which have one mode for
// the process, our two bits are added while any query runs, and only the bits we added are
// taken away again (a dock that puts back a mode it saved while they were on included). Every
// job of a drive's worker runs under one (background_worker.h).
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
