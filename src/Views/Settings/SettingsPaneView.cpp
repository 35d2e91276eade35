#include "Views/Settings/SettingsPaneView.h"

#include "App/AppState.h"
#include "Platform/UserDefaults.h"
#include "Services/AppUpdater.h"
#include "Views/Chrome/ChromeLabel.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

SettingsPaneView::SettingsPaneView(AppState* appState, AppUpdater* appUpdater, QWidget* parent, UserDefaults* defaults)
    : QWidget(parent)
    , m_appState(appState)
    , m_appUpdater(appUpdater)
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    setObjectName(QStringLiteral("settings-pane"));
    setWindowTitle(QStringLiteral("Settings"));
    m_version = new QLabel(this);
    m_version->setTextFormat(Qt::PlainText);
    m_update = new QLabel(this);
    m_update->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(m_version);
    layout->addWidget(m_update);
    layout->addStretch(1);
    if (appUpdater)
        connect(appUpdater, &AppUpdater::availableUpdateVersionChanged, this, &SettingsPaneView::refresh);
    resize(480, 320);
    refresh();
}

SettingsPaneView::~SettingsPaneView() = default;

QString SettingsPaneView::selectedTab() const
{
    return m_defaults->stringValue(selectedTabDefaultsKey).value_or(QString());
}

void SettingsPaneView::refresh()
{
    m_version->setText(QStringLiteral("Quillora %1").arg(QApplication::applicationVersion()));
    const std::optional<QString> available = m_appUpdater ? m_appUpdater->availableUpdateVersion() : std::nullopt;
    m_update->setText(available ? ChromeLabel::displayedText(QStringLiteral("Quillora %1 is available").arg(*available))
                                : QString());
    m_update->setVisible(available.has_value());
}
