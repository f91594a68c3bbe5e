#pragma once
// Running out of memory, where a test wants it: the plug-in's next allocation on one thread
// fails, once. The plug-in's operator new takes its memory from the C runtime's malloc through
// its import table, so that is the one slot taken.
#include <windows.h>

#include <atomic>
#include <memory>

#include "import_patch.h"

namespace refhost {

class AllocationFailure {
  public:
    explicit AllocationFailure(HMODULE plugin);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    bool installed() const;
    // The next malloc the plug-in makes on `thread` answers null; every other one goes on.
    void FailNextOn(DWORD thread);
    bool failed() const;  // the one failure has happened

  private:
    std::unique_ptr<ImportPatch> patch_;
};

}  // namespace refhost
