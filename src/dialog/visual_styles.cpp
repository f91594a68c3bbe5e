#include "dialog/visual_styles.h"

#include "win32/scoped_handles.h"
#include "dialog/dialog_resources.h"
#include "win32/this_module.h"

namespace spacegauge {
namespace {

ScopedActCtx CreateContext() {
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.hModule = ThisModule();
    request.lpResourceName = MAKEINTRESOURCEW(SPACEGAUGE_DIALOG_MANIFEST_ID);
    return ScopedActCtx(CreateActCtxW(&request));  // the owner takes a failure for none
}

}  // namespace

HANDLE VisualStylesContext() {
    // Kept until the module unloads: the controls stay bound to the version they were made with.
    static const ScopedActCtx context = CreateContext();
    return context.get();
}

}  // namespace spacegauge
