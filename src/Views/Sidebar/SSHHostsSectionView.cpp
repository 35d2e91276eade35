#include "Views/Sidebar/SSHHostsSectionView.h"

#include "Platform/KeyChords.h"
#include "Platform/UserDefaults.h"
#include "Services/Remote/SSHHostDirectory.h"
#include "Views/Chrome/ChromeMotion.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromePaletteWatcher.h"
#include "Views/Chrome/ChromeSymbol.h"
#include "Views/SSH/HostSymbols.h"
#include "Views/Sidebar/SSHHostRowView.h"

#include <QToolButton>
#include <QVariantAnimation>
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
    m_header->setText(QStringLiteral("Hosts"));
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The chevron follows the title.
    m_header->setLayoutDirection(Qt::RightToLeft);
    m_header->setIconSize(QSize(8, 8));
    connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });

    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("sidebar-hosts-list"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(8, 0, 8, 0);
    m_listLayout->setSpacing(2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(12, 0, 12, 0);
    headerRow->addWidget(m_header);
    headerRow->addStretch(1);
    layout->addLayout(headerRow);
    layout->addWidget(m_list);

    // Queued: a row's own menu action can change the directory, and the row must outlive it.
    if (directory) {
        connect(directory, &SSHHostDirectory::recentsChanged, this, &SSHHostsSectionView::rebuild, Qt::QueuedConnection);
        connect(directory, &SSHHostDirectory::configHostsChanged, this, &SSHHostsSectionView::rebuild,
                Qt::QueuedConnection);
    }
    refreshHeader();
    rebuild();
    ChromePaletteWatcher::whenChanged(this, [this] {
        refreshHeader();
        rebuild();
    });
}

SSHHostsSectionView::~SSHHostsSectionView() = default;

void SSHHostsSectionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_directory)
        m_directory->reloadConfiguration();
}

void SSHHostsSectionView::setExpanded(bool expanded)
{
    m_defaults->setBool(expandedDefaultsKey, expanded);
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    refreshHeader();
    // The rows slide open or closed with the standard chrome motion (the reduced one under
    // Reduce Motion); collapsing removes them once the list is closed.
    delete m_animation;
    m_animation = new QVariantAnimation(this);
    ChromeMotion::configure(*m_animation, ChromeMotion::effective(ChromeMotion::standard()), false);
    if (expanded) {
        rebuild();
        m_animation->setStartValue(0);
        m_animation->setEndValue(m_list->sizeHint().height());
    } else {
        m_animation->setStartValue(m_list->height());
        m_animation->setEndValue(0);
    }
    connect(m_animation, &QVariantAnimation::valueChanged, m_list,
            [this](const QVariant& value) { m_list->setMaximumHeight(value.toInt()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_list->setMaximumHeight(QWIDGETSIZE_MAX);
        if (!m_expanded)
            rebuild();
    });
    m_animation->start();
}

void SSHHostsSectionView::setFontSize(qreal size)
{
    m_fontSize = size;
    rebuild();
}

QList<SSHHostRowView*> SSHHostsSectionView::rows() const
{
    return m_list->findChildren<SSHHostRowView*>(Qt::FindDirectChildrenOnly);
}

void SSHHostsSectionView::refreshHeader()
{
    const ChromePalette& chrome = ChromePalette::current();
    QFont headerFont = font();
    headerFont.setPixelSize(10);
    headerFont.setWeight(QFont::DemiBold);
    m_header->setFont(headerFont);
    QPalette palette = m_header->palette();
    palette.setColor(QPalette::ButtonText, chrome.tertiaryText());
    m_header->setPalette(palette);
    m_header->setIcon(ChromeSymbol::icon(m_expanded ? ChromeSymbol::Name::chevronDown : ChromeSymbol::Name::chevronRight,
                                         chrome.tertiaryText(), 8));
    m_header->setAccessibleName(m_expanded ? QStringLiteral("Collapse hosts") : QStringLiteral("Expand hosts"));
}

void SSHHostsSectionView::setHoveredID(const std::optional<QString>& id)
{
    m_hoveredID = id;
    for (SSHHostRowView* row : rows())
        row->setHovered(m_hoveredID == row->entry().launchCommand);
}

void SSHHostsSectionView::rebuild()
{
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_showAll = nullptr;
    m_list->setVisible(m_expanded);
    if (!m_expanded)
        return;
    const QList<SSHHostEntry> entries = m_directory ? m_directory->entries() : QList<SSHHostEntry>{};
    for (const SSHHostEntry& entry : entries.mid(0, maximumRows)) {
        auto* row = new SSHHostRowView(entry, m_list);
        row->setFontSize(m_fontSize);
        row->setHovered(m_hoveredID == entry.launchCommand);
        const QString command = entry.launchCommand;
        const QString name = entry.name;
        row->onConnect = [this, command, name] {
            if (onConnect)
                onConnect(command, name);
        };
        row->onRemoveFromRecents = [this, command] {
            if (m_directory)
                m_directory->removeRecent(command);
        };
        row->onHoverChanged = [this, command](bool inside) {
            if (inside)
                setHoveredID(command);
            else if (m_hoveredID == command)
                setHoveredID(std::nullopt);
        };
        m_listLayout->addWidget(row);
    }

    const ChromePalette& chrome = ChromePalette::current();
    m_showAll = new QToolButton(m_list);
    m_showAll->setObjectName(QStringLiteral("sidebar-hosts-show-all"));
    m_showAll->setAutoRaise(true);
    m_showAll->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_showAll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_showAll->setText(entries.isEmpty() ? QStringLiteral("Connect to Host\u2026") : QStringLiteral("All Hosts\u2026"));
    m_showAll->setToolTip(QStringLiteral("Connect to Host (%1)").arg(KeyChords::text(KeyChords::Command::ConnectToHost)));
    const int size = std::max(qRound(m_fontSize - 2), 10);
    QFont font = m_showAll->font();
    font.setPixelSize(size);
    m_showAll->setFont(font);
    m_showAll->setIcon(HostSymbols::icon(HostSymbols::Name::plusCircle, chrome.secondaryText(), size));
    m_showAll->setIconSize(QSize(size, size));
    QPalette palette = m_showAll->palette();
    palette.setColor(QPalette::ButtonText, chrome.secondaryText());
    m_showAll->setPalette(palette);
    m_showAll->setStyleSheet(QStringLiteral("QToolButton { padding: 5px 10px; text-align: left; }"));
    connect(m_showAll, &QToolButton::clicked, this, [this] {
        if (onShowAll)
            onShowAll();
    });
    m_listLayout->addWidget(m_showAll);
}
