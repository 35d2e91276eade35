#include "Views/Codebase/GitHistoryButton.h"

#include "Services/GitService.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Codebase/CodebaseSymbol.h"
#include "Views/Codebase/GitCommitHistoryPopover.h"

#include <QPainter>

#include <algorithm>

GitHistoryButton::GitHistoryButton(GitService* service, qreal sidebarFontSize, QString folderPath, QWidget* parent)
    : QAbstractButton(parent)
    , m_service(service)
    , m_fontSize(sidebarFontSize)
    , m_folderPath(std::move(folderPath))
{
    setObjectName(QStringLiteral("codebase-git-history-button"));
    setToolTip(QStringLiteral("View Git commit history"));
    setAccessibleName(QStringLiteral("View Git commit history"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &GitHistoryButton::showHistory);
}

GitHistoryButton::~GitHistoryButton()
{
    delete m_popover;
}

int GitHistoryButton::iconSide(qreal sidebarFontSize)
{
    return int(std::max<qreal>(sidebarFontSize + 2, 12));
}

QSize GitHistoryButton::sizeHint() const
{
    const int side = iconSide(m_fontSize);
    return {side, side};
}

void GitHistoryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor color = ChromePalette::current().accent();
    if (isDown())
        color = color.darker(130);
    CodebaseSymbol::paint(painter, CodebaseSymbol::Name::git, QRectF(rect()), color);
}

void GitHistoryButton::showHistory()
{
    if (!m_service)
        return;
    // The fetch starts first, so the popover opens on "Loading commits...".
    m_service->showCommits(m_folderPath);
    delete m_popover;
    m_popover = new GitCommitHistoryPopover(m_service, window());
    m_popover->showBelow(this);
}
