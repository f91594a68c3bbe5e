/*
 * Passes each call to a SettingsDialog built over this form's record. Because record is declared
 * before dialog_, it already exists when the dialog receives it.
 */
#include "settings/form_settings.h"

#include "dialog/settings_dialog.h"

namespace spacegauge {

std::unique_ptr<TFormSettings> FormSettings;

TFormSettings::TFormSettings() : dialog_(std::make_unique<SettingsDialog>(record)) {}

TFormSettings::~TFormSettings() = default;

int TFormSettings::ShowModal() {
    return dialog_->ShowModal();
}

void TFormSettings::EndModal() {
    dialog_->EndModal(2);
}

void TFormSettings::CopyControlsToRecord() {
    dialog_->CopyControlsToRecord();
}

}  // namespace spacegauge
