#pragma once
// Taking the place of a function in one module's import table: the calls that module makes
// through its imports come to the replacement, every other module's calls do not.
#include <windows.h>

namespace refhost {

// The import address table slot through which `module` calls `dll`!`function` (the DLL's
// name in either case); null when the module does not import it by name.
void** ImportSlot(HMODULE module, const char* dll, const char* function);

// Writes one slot of an import table, which the loader may have left read-only.
void WriteSlot(void** slot, void* value);

// Holds `replacement` in an import slot of `module` and puts the original back when it goes,
// but only while the module is still loaded and the slot still holds the replacement: the
// module may have been unloaded (a new one may sit at its address), or a later patch may have
// taken the slot and put something else back.
class ImportPatch {
  public:
    ImportPatch(HMODULE module, void** slot, void* replacement);
    ~ImportPatch();
    ImportPatch(ImportPatch&& other) noexcept;
    ImportPatch& operator=(ImportPatch&& other) noexcept;
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    void* original() const { return original_; }
    void** slot() const { return slot_; }
    // The module is loaded and the slot holds the replacement.
    bool Holds() const;

  private:
    void Restore();

    HMODULE module_ = nullptr;
    void** slot_ = nullptr;
    void* original_ = nullptr;
    void* replacement_ = nullptr;
};

}  // namespace refhost
