/*
 * Every method holds the one lock for its whole body, so each thread sees the settings copy, the
 * latest picture and the request count whole.
 */
#include "label/refresh_mailbox.h"

namespace spacegauge {

void RefreshMailbox::Publish(const SettingsRecord& record) {
    // Built outside the lock, which then covers only the move.
    LabelSource source{record.LabelText, record.Drive, record.Update};
    ScopedLock hold(lock_);
    source_ = std::move(source);
}

std::uint32_t RefreshMailbox::Drawn(ShownPicture shown) {
    ScopedLock hold(lock_);
    // Draw numbers go 1, 2, 3 and so on; once draw 2 is recorded, NewerPicture(1) no longer
    // matches and is ignored.
    shown.draw = shown_ ? shown_->draw + 1 : 1;
    shown.newerPicture = false;
    shown_ = std::move(shown);
    unanswered_ = 0;
    return shown_->draw;
}

void RefreshMailbox::NewerPicture(std::uint32_t draw) {
    ScopedLock hold(lock_);
    if (shown_ && shown_->draw == draw) shown_->newerPicture = true;
}

LabelSource RefreshMailbox::Source() const {
    ScopedLock hold(lock_);
    return source_;
}

std::optional<ShownPicture> RefreshMailbox::Shown() const {
    ScopedLock hold(lock_);
    return shown_;
}

bool RefreshMailbox::TakeRedrawRequest() {
    ScopedLock hold(lock_);
    if (unanswered_ >= kUnansweredRedrawLimit) return false;
    ++unanswered_;
    return true;
}

}  // namespace spacegauge
