#include "Services/ManPageService.h"

#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "Services/CommandDescriptionService.h"

ManPageService::ManPageService(UserDefaults* defaults, const CommandDescriptionService* descriptions, Clock* clock,
                               QObject* parent)
    : QObject(parent)
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
    , m_descriptions(descriptions)
{
    Clock& timers = clock ? *clock : Clock::system();
    m_debounceTimer = timers.createTimer();
    m_debounceTimer->setSingleShot(true);
    m_debounceTimer->setCallback([this] { checkAndShowManPage(); });
    m_autoHideTimer = timers.createTimer();
    m_autoHideTimer->setSingleShot(true);
    m_autoHideTimer->setCallback([this] { checkAutoHideNow(); });

    const std::optional<QString> mode = m_defaults->stringValue(displayModeDefaultsKey);
    if (mode == QStringLiteral("sidePanel"))
        m_displayMode = ManPageDisplayMode::sidePanel;
    m_autoShowEnabled = m_defaults->boolValue(autoShowDefaultsKey).value_or(true);
    m_enabled = m_defaults->boolValue(enabledDefaultsKey).value_or(true);
}

ManPageService::~ManPageService() = default;

ManPageService& ManPageService::shared()
{
    static ManPageService* service = new ManPageService();
    return *service;
}

void ManPageService::setEnabled(bool enabled)
{
    m_defaults->setBool(enabledDefaultsKey, enabled);
    if (m_enabled != enabled) {
        m_enabled = enabled;
        Q_EMIT isEnabledChanged();
    }
    if (!enabled)
        hide();
}

void ManPageService::setAutoShowEnabled(bool enabled)
{
    m_defaults->setBool(autoShowDefaultsKey, enabled);
    if (m_autoShowEnabled == enabled)
        return;
    m_autoShowEnabled = enabled;
    Q_EMIT autoShowEnabledChanged();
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

QString ManPageService::trimmedOfSpaces(const QString& text)
{
    const auto isSpace = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpace(text.at(start)))
        ++start;
    while (end > start && isSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

bool ManPageService::hasDocumentation(const CommandDescription& description)
{
    return description.usage.has_value() || description.options.has_value() || description.examples.has_value();
}

std::optional<CommandDescription> ManPageService::lookUp(const QString& line) const
{
    const CommandDescriptionService& descriptions = m_descriptions ? *m_descriptions : CommandDescriptionService::shared();
    return descriptions.descriptionForCommandLine(line);
}

void ManPageService::updateCurrentCommand(const QString& commandLine)
{
    if (!m_enabled || !m_autoShowEnabled)
        return;
    const QString trimmed = trimmedOfSpaces(commandLine);
    m_debounceTimer->stop();
    if (trimmed.startsWith(QLatin1Char('#')) || trimmed.size() < 3) {
        m_pendingCommand.reset();
        if (m_isShowingManPage && m_wasAutoShown)
            scheduleAutoHideCheck();
        return;
    }
    m_pendingCommand = trimmed.toLower();
    m_debounceTimer->start(debounceInterval);
}

void ManPageService::checkAndShowManPage()
{
    if (!m_pendingCommand)
        return;
    const std::optional<CommandDescription> found = lookUp(*m_pendingCommand);
    if (found && hasDocumentation(*found)) {
        present(*found, true);
        return;
    }
    if (m_isShowingManPage && m_wasAutoShown)
        hide();
}

void ManPageService::scheduleAutoHideCheck()
{
    m_autoHideTimer->start(autoHideInterval);
}

void ManPageService::checkAutoHideNow()
{
    m_autoHideTimer->stop();
    if (m_isShowingManPage && m_wasAutoShown && !commandStillResolves())
        hide();
}

bool ManPageService::commandStillResolves() const
{
    if (!m_pendingCommand)
        return false;
    const QString trimmed = trimmedOfSpaces(*m_pendingCommand);
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
        return false;
    const std::optional<CommandDescription> found = lookUp(trimmed);
    return found && hasDocumentation(*found);
}

void ManPageService::showFor(const QString& commandLine)
{
    if (!m_enabled)
        return;
    const QString trimmed = trimmedOfSpaces(commandLine);
    if (trimmed.isEmpty())
        return;
    const std::optional<CommandDescription> found = lookUp(trimmed);
    if (!found)
        return;
    present(*found, false);
}

void ManPageService::present(const CommandDescription& description, bool automatically)
{
    if (m_currentManPage != description) {
        m_currentManPage = description;
        Q_EMIT currentManPageChanged();
    }
    setShowing(true);
    m_wasAutoShown = automatically;
}

void ManPageService::hide()
{
    m_wasAutoShown = false;
    m_debounceTimer->stop();
    m_autoHideTimer->stop();
    m_pendingCommand.reset();
    setShowing(false);
}

void ManPageService::setShowing(bool showing)
{
    if (m_isShowingManPage == showing)
        return;
    m_isShowingManPage = showing;
    Q_EMIT isShowingManPageChanged();
}
