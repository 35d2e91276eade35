#include "Services/ManPageService.h"

#include "Platform/UserDefaults.h"
#include "Services/CommandDescriptionService.h"

ManPageService::ManPageService(UserDefaults* defaults, const CommandDescriptionService* descriptions, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
    , m_descriptions(descriptions)
{
    m_enabled = m_defaults->boolValue(enabledDefaultsKey).value_or(true);
    if (m_defaults->stringValue(displayModeDefaultsKey) == QStringLiteral("sidePanel"))
        m_displayMode = ManPageDisplayMode::sidePanel;
}

ManPageService::~ManPageService() = default;

ManPageService& ManPageService::shared()
{
    static ManPageService* service = new ManPageService();
    return *service;
}

void ManPageService::setDisplayMode(ManPageDisplayMode mode)
{
    m_defaults->setString(displayModeDefaultsKey,
                          mode == ManPageDisplayMode::sidePanel ? QStringLiteral("sidePanel") : QStringLiteral("popover"));
    if (m_displayMode == mode)
        return;
    m_displayMode = mode;
    Q_EMIT displayModeChanged();
}

void ManPageService::showFor(const QString& commandLine)
{
    if (!m_enabled || commandLine.trimmed().isEmpty())
        return;
    const CommandDescriptionService& descriptions = m_descriptions ? *m_descriptions : CommandDescriptionService::shared();
    const std::optional<CommandDescription> found = descriptions.descriptionForCommandLine(commandLine);
    if (!found)
        return;
    m_currentManPage = found;
    Q_EMIT currentManPageChanged();
    if (!m_isShowingManPage) {
        m_isShowingManPage = true;
        Q_EMIT isShowingManPageChanged();
    }
}

void ManPageService::hide()
{
    if (!m_isShowingManPage)
        return;
    m_isShowingManPage = false;
    Q_EMIT isShowingManPageChanged();
}

void ManPageService::updateCurrentCommand(const QString& commandLine)
{
    Q_UNUSED(commandLine)
}
