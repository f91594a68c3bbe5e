#include "label/refresh_mailbox.h"

namespace spacegauge {

void RefreshMailbox::Publish(const SettingsRecord& record) {
    LabelSource source{record.LabelText, record.Drive, record.Update};
    ScopedLock hold(lock_);
    source_ = std::move(source);
}

LabelSource RefreshMailbox::Source() const {
    ScopedLock hold(lock_);
    return source_;
}

}  // namespace spacegauge
