#include "Views/Sidebar/SSHHostsSectionView.h"

#include "Platform/UserDefaults.h"
#include "Services/Remote/SSHHostDirectory.h"
#include "Views/Chrome/ChromePalette.h"

#include <QToolButton>
#include <QVBoxLayout>

SSHHostsSectionView::SSHHostsSectionView(SSHHostDirectory* directory, QWidget* parent, UserDefaults* defaults)
    : QWidget(parent)
    , m_directory(directory)
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    setObjectName(QStringLiteral("sidebar-hosts-section"));
    m_expanded = m_defaults->boolValue(expandedDefaultsKey).value_or(true);

    m_header = new QToolButton(this);
    m_header->setObjectName(QStringLiteral("sidebar-hosts-toggle"));
    m_header->setAutoRaise(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });

    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(8, 0, 8, 0);
    m_listLayout->setSpacing(2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(4);
    layout->addWidget(m_header, 0, Qt::AlignLeft);
    layout->addWidget(m_list);

    if (directory)
        connect(directory, &SSHHostDirectory::recentHostsChanged, this, &SSHHostsSectionView::rebuild);
    rebuild();
}

SSHHostsSectionView::~SSHHostsSectionView() = default;

void SSHHostsSectionView::setExpanded(bool expanded)
{
    m_defaults->setBool(expandedDefaultsKey, expanded);
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    rebuild();
}

void SSHHostsSectionView::setFontSize(qreal size)
{
    m_fontSize = size;
    rebuild();
}

void SSHHostsSectionView::rebuild()
{
    const ChromePalette& chrome = ChromePalette::current();
    QFont headerFont = font();
    headerFont.setPixelSize(std::max(9, qRound(m_fontSize - 1)));
    headerFont.setWeight(QFont::DemiBold);
    m_header->setFont(headerFont);
    m_header->setText((m_expanded ? QStringLiteral("\u25be ") : QStringLiteral("\u25b8 ")) + QStringLiteral("Hosts"));
    QPalette headerPalette = m_header->palette();
    headerPalette.setColor(QPalette::ButtonText, chrome.tertiaryText());
    m_header->setPalette(headerPalette);

    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_list->setVisible(m_expanded);
    if (!m_expanded)
        return;
    QFont entryFont = font();
    entryFont.setPixelSize(std::max(10, qRound(m_fontSize)));
    const auto addEntry = [&](const QString& title, const std::function<void()>& action) {
        auto* button = new QToolButton(m_list);
        button->setAutoRaise(true);
        button->setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setFont(entryFont);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, chrome.primaryText());
        button->setPalette(palette);
        connect(button, &QToolButton::clicked, this, action);
        m_listLayout->addWidget(button, 0, Qt::AlignLeft);
    };
    if (m_directory) {
        for (const SSHHostDirectory::RecentHost& host : m_directory->recentHosts()) {
            const QString command = host.description.launchCommand;
            const QString name = host.description.displayName;
            addEntry(name, [this, command, name] {
                if (onConnect)
                    onConnect(command, name);
            });
        }
    }
    addEntry(QStringLiteral("Show All\u2026"), [this] {
        if (onShowAll)
            onShowAll();
    });
}
