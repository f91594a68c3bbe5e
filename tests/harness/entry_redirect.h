#pragma once
// Sends every call of a function, from whatever module and however its address was found
// (an import, GetProcAddress), to a replacement: the function's first bytes become a jump
// (x64: jmp [rip+0] and the address, 14 bytes; x86: jmp rel32, 5 bytes). The original cannot
// be called while the jump is in place, so the replacement must do its work without it.
//
// The bytes are changed in place: a thread that is running those very bytes while they
// change may go astray, so redirect and restore while no other thread is about to call the
// function.
#include <windows.h>

#include <array>
#include <cstddef>

namespace refhost {

class EntryRedirect {
  public:
#ifdef _WIN64
    static constexpr std::size_t kJumpSize = 14;
#else
    static constexpr std::size_t kJumpSize = 5;
#endif

    EntryRedirect() = default;  // redirects nothing
    EntryRedirect(void* function, void* replacement);
    ~EntryRedirect();  // puts the first bytes back as they were
    EntryRedirect(EntryRedirect&& other) noexcept;
    EntryRedirect& operator=(EntryRedirect&& other) noexcept;
    EntryRedirect(const EntryRedirect&) = delete;
    EntryRedirect& operator=(const EntryRedirect&) = delete;

    // False when there was no function or its code could not be made writable.
    explicit operator bool() const {
        return function_ != nullptr;
    }
    void* function() const {
        return function_;
    }

  private:
    void Restore();

    unsigned char* function_ = nullptr;
    std::array<unsigned char, kJumpSize> saved_{};
};

// The redirect of `function` to `replacement`, in place until the owner goes.
EntryRedirect RedirectEntry(void* function, void* replacement);

// SetThreadErrorMode as Windows XP and Vista answer a program that finds it anyway: it fails
// with ERROR_CALL_NOT_IMPLEMENTED, for every caller in the process, until the owner goes.
// Empty when this kernel32 has no SetThreadErrorMode.
EntryRedirect FailSetThreadErrorMode();

}  // namespace refhost
