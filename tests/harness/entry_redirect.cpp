/*
 * Overwrites a function's first bytes with a jump to a replacement and keeps the bytes it covered,
 * putting them back when the owning EntryRedirect goes or is assigned over. JumpFrom builds the
 * jump for the build's pointer size, WriteCode opens the page around each copy, and
 * FailSetThreadErrorMode uses the pair to make one kernel32 export fail.
 */
#include "entry_redirect.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace refhost {
namespace {

std::array<unsigned char, EntryRedirect::kJumpSize> JumpFrom(const unsigned char* from,
                                                             const void* to) {
    std::array<unsigned char, EntryRedirect::kJumpSize> jump{};
#ifdef _WIN64
    // jmp qword ptr [rip+0], the target's address right behind it: reaches any address.
    jump[0] = 0xFF;
    jump[1] = 0x25;
    const auto target = reinterpret_cast<std::uint64_t>(to);
    std::memcpy(jump.data() + 6, &target, sizeof target);
    (void)from;
#else
    jump[0] = 0xE9;
    // The 32-bit jump is relative to the end of its own 5 bytes: for code at 0x1000 and a target
    // at 0x3000, the offset is 0x3000 - 0x1005 = 0x1FFB, and for a target below, the subtraction
    // wraps to the negative offset.
    const auto offset = std::uint32_t(reinterpret_cast<std::uintptr_t>(to) -
                                      (reinterpret_cast<std::uintptr_t>(from) + 5));
    std::memcpy(jump.data() + 1, &offset, sizeof offset);
#endif
    return jump;
}

// Code pages are not writable: opened for the copy, closed again, and the processor's
// instruction cache told (an emulator translating the code, too).
bool WriteCode(unsigned char* at, const unsigned char* bytes, std::size_t size) {
    DWORD was = 0;
    if (!VirtualProtect(at, size, PAGE_EXECUTE_READWRITE, &was)) return false;
    std::memcpy(at, bytes, size);
    VirtualProtect(at, size, was, &was);
    FlushInstructionCache(GetCurrentProcess(), at, size);
    return true;
}

BOOL WINAPI SetThreadErrorModeMissing(DWORD, LPDWORD) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

}  // namespace

EntryRedirect::EntryRedirect(void* function, void* replacement) {
    auto* const at = static_cast<unsigned char*>(function);
    if (!at || !replacement) return;
    // The covered bytes are saved before the jump is written, so Restore can put them back;
    // function_ is set only when the write succeeded, which is what operator bool reports.
    std::memcpy(saved_.data(), at, kJumpSize);
    const auto jump = JumpFrom(at, replacement);
    if (WriteCode(at, jump.data(), jump.size())) function_ = at;
}

EntryRedirect::~EntryRedirect() {
    Restore();
}

EntryRedirect::EntryRedirect(EntryRedirect&& other) noexcept
    : function_(std::exchange(other.function_, nullptr)), saved_(other.saved_) {}

EntryRedirect& EntryRedirect::operator=(EntryRedirect&& other) noexcept {
    if (this != &other) {
        // The bytes this object covered go back before it takes over the other's redirect.
        Restore();
        function_ = std::exchange(other.function_, nullptr);
        saved_ = other.saved_;
    }
    return *this;
}

void EntryRedirect::Restore() {
    if (function_) WriteCode(std::exchange(function_, nullptr), saved_.data(), saved_.size());
}

EntryRedirect RedirectEntry(void* function, void* replacement) {
    return EntryRedirect(function, replacement);
}

EntryRedirect FailSetThreadErrorMode() {
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found = kernel32 ? GetProcAddress(kernel32, "SetThreadErrorMode") : nullptr;
    return RedirectEntry(reinterpret_cast<void*>(found),
                         reinterpret_cast<void*>(&SetThreadErrorModeMissing));
}

}  // namespace refhost
