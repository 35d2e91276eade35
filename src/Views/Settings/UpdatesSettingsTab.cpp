#include "Views/Settings/UpdatesSettingsTab.h"

#include "Services/AppUpdater.h"
#include "Views/Chrome/ChromeFont.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeSymbolView.h"
#include "Views/Settings/UpdateConfirmationPopover.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kTextWidth = 320;

QLabel* captionLabel(QWidget* parent, const QString& id)
{
    auto* label = new QLabel(parent);
    label->setObjectName(id);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    // A fixed width lets the layout give the wrapped lines their full height.
    label->setFixedWidth(kTextWidth);
    label->setFont(ChromeFont::style(ChromeFont::TextStyle::caption));
    return label;
}

} // namespace

UpdatesSettingsTab::UpdatesSettingsTab(AppUpdater* updater, QWidget* parent)
    : QWidget(parent)
    , m_updater(updater)
{
    setObjectName(QStringLiteral("settings-updates-tab"));
    auto* symbol = new ChromeSymbolView(ChromeSymbol::Name::arrowDownCircle, &ChromePalette::secondaryText, 40, this);

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("settings-version-label"));
    m_version->setTextFormat(Qt::PlainText);
    m_version->setFont(ChromeFont::system(15, QFont::Medium));

    m_check = new QPushButton(this);
    m_check->setObjectName(QStringLiteral("check-for-updates-button"));
    m_check->setDefault(true);
    m_check->setMinimumWidth(150);
    m_progress = new QProgressBar(m_check);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(60, 6);
    m_progress->hide();
    connect(m_check, &QPushButton::clicked, this, [this] {
        if (m_updater && !m_updater->isCheckingForUpdates())
            m_updater->checkForUpdates();
    });

    m_status = captionLabel(this, QStringLiteral("update-status-label"));
    m_status->setForegroundRole(QPalette::PlaceholderText);

    m_failure = new QWidget(this);
    m_failure->setObjectName(QStringLiteral("update-install-failure-label"));
    m_failure->setMaximumWidth(kTextWidth);
    QPalette warning = m_failure->palette();
    warning.setColor(QPalette::WindowText, ChromePalette::current().warning());
    m_failure->setPalette(warning);
    auto* failureTitle = new QLabel(QStringLiteral("\u26A0 The last update did not finish installing."), m_failure);
    failureTitle->setObjectName(QStringLiteral("update-install-failure-title"));
    failureTitle->setFont(ChromeFont::style(ChromeFont::TextStyle::caption, QFont::DemiBold));
    failureTitle->setAlignment(Qt::AlignHCenter);
    m_failureText = captionLabel(m_failure, QStringLiteral("update-install-failure-text"));
    auto* failureLayout = new QVBoxLayout(m_failure);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    failureLayout->setSpacing(4);
    failureLayout->addWidget(failureTitle, 0, Qt::AlignHCenter);
    failureLayout->addWidget(m_failureText, 0, Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_version, 0, Qt::AlignHCenter);
    layout->addWidget(m_check, 0, Qt::AlignHCenter);
    layout->addWidget(m_status, 0, Qt::AlignHCenter);
    layout->addWidget(m_failure, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    if (updater) {
        for (auto signal : {&AppUpdater::runningVersionChanged, &AppUpdater::isCheckingForUpdatesChanged,
                            &AppUpdater::canCheckForUpdatesChanged, &AppUpdater::statusMessageChanged,
                            &AppUpdater::installFailureMessageChanged})
            connect(updater, signal, this, &UpdatesSettingsTab::sync);
        connect(updater, &AppUpdater::isUpdateAvailableChanged, this, &UpdatesSettingsTab::syncConfirmation);
    }
    sync();
}

UpdatesSettingsTab::~UpdatesSettingsTab()
{
    delete m_popover;
}

void UpdatesSettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_updater)
        m_updater->refreshState();
    sync();
    m_check->setFocus(Qt::OtherFocusReason);
    // A check started before the window showed may already wait for confirmation.
    QTimer::singleShot(0, this, &UpdatesSettingsTab::syncConfirmation);
}

void UpdatesSettingsTab::sync()
{
    if (!m_updater)
        return;
    m_version->setText(QStringLiteral("Version ") + ChromeLabel::displayedText(m_updater->version().shortVersion));
    const bool checking = m_updater->isCheckingForUpdates();
    m_check->setEnabled(m_updater->canCheckForUpdates());
    m_check->setText(checking ? QString() : QStringLiteral("Check for Updates"));
    m_progress->setVisible(checking);
    m_progress->move((m_check->width() - m_progress->width()) / 2, (m_check->height() - m_progress->height()) / 2);
    const std::optional<QString> status = m_updater->statusMessage();
    m_status->setText(status ? ChromeLabel::displayedText(*status) : QString());
    m_status->setVisible(status.has_value());
    const std::optional<QString> failure = m_updater->installFailureMessage();
    m_failureText->setText(failure ? ChromeLabel::displayedText(*failure) : QString());
    m_failure->setVisible(failure.has_value());
}

void UpdatesSettingsTab::syncConfirmation()
{
    if (!m_updater)
        return;
    if (!m_updater->isUpdateAvailable()) {
        if (m_popover)
            m_popover->close();
        return;
    }
    if (m_popover || !isVisible())
        return;
    QPointer<AppUpdater> updater = m_updater;
    m_popover = new UpdateConfirmationPopover(
        m_updater->pendingUpdateVersion().value_or(QString()),
        [updater] {
            if (updater)
                updater->proceedWithUpdate();
        },
        [updater] {
            // Closing it while the release still waits declines it; after Proceed nothing waits.
            if (updater && updater->isUpdateAvailable())
                updater->cancelUpdate();
        },
        window());
    m_popover->popUp(m_check);
}
