#pragma once

#include "Views/Settings/UpdateConfirmationPopover.h"

#include <QPointer>
#include <QWidget>

class AppUpdater;
class QLabel;
class QProgressBar;
class QPushButton;

// The Updates tab of the settings window: the running version, "Check for Updates", the
// outcome of the last operation, the confirmation of a newer release and the warning that the
// last installation failed.
class UpdatesSettingsTab final : public QWidget {
    Q_OBJECT

public:
    explicit UpdatesSettingsTab(AppUpdater* updater, QWidget* parent = nullptr);
    ~UpdatesSettingsTab() override;

    // The confirmation shown now, if any.
    UpdateConfirmationPopover* confirmation() const { return m_popover; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    void syncConfirmation();

    QPointer<AppUpdater> m_updater;
    QLabel* m_version;
    QPushButton* m_check;
    QProgressBar* m_progress;
    QLabel* m_status;
    QWidget* m_failure;
    QLabel* m_failureText;
    QPointer<UpdateConfirmationPopover> m_popover;
};
