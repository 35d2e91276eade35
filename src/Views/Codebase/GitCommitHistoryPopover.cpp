#include "Views/Codebase/GitCommitHistoryPopover.h"

#include "Services/GitService.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeTint.h"
#include "Views/Codebase/CodebaseSymbol.h"
#include "Views/Codebase/CommitRowView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int popoverWidth = 440;
constexpr int popoverHeight = 420;

QFont pixelFont(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QLabel* symbolLabel(CodebaseSymbol::Name name, ChromePalette::Role color, int side, QWidget* parent)
{
    auto* label = new QLabel(parent);
    ChromeTint::setPixmap(label, [name, color, side, parent] {
        return CodebaseSymbol::pixmap(name, (ChromePalette::current().*color)(), side, parent->devicePixelRatioF());
    });
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    ChromeTint::setColor(line, QPalette::WindowText, &ChromePalette::separator);
    return line;
}

// A centred column: a symbol (or a busy bar) over a caption.
QWidget* statePage(QWidget* symbol, ChromeLabel* caption, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setMinimumHeight(200);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addWidget(caption, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

} // namespace

GitCommitHistoryPopover::GitCommitHistoryPopover(GitService* service, QWidget* window, Clock* clock)
    : QWidget(window)
    , m_service(service)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("git-history-popover"));
    setAttribute(Qt::WA_StyledBackground, false);
    setFixedSize(popoverWidth, popoverHeight);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 8);
    header->setSpacing(8);
    header->addWidget(symbolLabel(CodebaseSymbol::Name::git, &ChromePalette::accent, 18, this));
    m_repoName = new ChromeLabel(pixelFont(font(), 14, QFont::DemiBold), &ChromePalette::primaryText, 1, this);
    m_repoName->setObjectName(QStringLiteral("git-history-repo-name"));
    header->addWidget(m_repoName, 1);

    m_pages = new QStackedWidget(this);
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(60, 6);
    auto* loadingText = new ChromeLabel(pixelFont(font(), 11), &ChromePalette::secondaryText, 1, this);
    loadingText->setObjectName(QStringLiteral("git-history-loading"));
    loadingText->setText(QStringLiteral("Loading commits..."));
    m_pages->addWidget(statePage(busy, loadingText, this));

    m_errorText = new ChromeLabel(pixelFont(font(), 11), &ChromePalette::secondaryText, 6, this);
    m_errorText->setObjectName(QStringLiteral("git-history-error"));
    m_pages->addWidget(statePage(symbolLabel(CodebaseSymbol::Name::warningTriangle, &ChromePalette::systemOrange, 22, this),
                                 m_errorText, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("git-history-list"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_scroll->setWidget(m_list);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_pages->addWidget(m_scroll);

    auto* emptyText = new ChromeLabel(pixelFont(font(), 11), &ChromePalette::secondaryText, 1, this);
    emptyText->setObjectName(QStringLiteral("git-history-empty"));
    emptyText->setText(QStringLiteral("No commits found"));
    m_pages->addWidget(statePage(symbolLabel(CodebaseSymbol::Name::tray, &ChromePalette::secondaryText, 22, this), emptyText, this));

    auto* footer = new ChromeLabel(pixelFont(font(), 9), &ChromePalette::secondaryText, 1, this);
    footer->setObjectName(QStringLiteral("git-history-footer"));
    footer->setText(QStringLiteral("Last 50 commits"));
    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(16, 8, 16, 8);
    footerRow->addStretch(1);
    footerRow->addWidget(footer);
    footerRow->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(divider(this));
    column->addWidget(m_pages, 1);
    column->addWidget(divider(this));
    column->addLayout(footerRow);

    if (m_service) {
        for (const auto signal : {&GitService::commitsChanged, &GitService::isFetchingChanged, &GitService::errorChanged,
                                  &GitService::repoNameChanged})
            connect(m_service, signal, this, &GitCommitHistoryPopover::refresh);
    }
    qApp->installEventFilter(this);
    refresh();
}

GitCommitHistoryPopover::~GitCommitHistoryPopover()
{
    qApp->removeEventFilter(this);
}

void GitCommitHistoryPopover::showBelow(QWidget* anchor)
{
    QWidget* window = parentWidget();
    if (!window || !anchor)
        return;
    QPoint origin = anchor->mapTo(window, QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 4));
    origin.setX(std::clamp(origin.x(), 4, std::max(4, window->width() - width() - 4)));
    if (origin.y() + height() > window->height() - 4)
        origin.setY(std::max(4, anchor->mapTo(window, QPoint(0, 0)).y() - height() - 4));
    move(origin);
    show();
    raise();
}

GitCommitHistoryPopover::Page GitCommitHistoryPopover::page() const
{
    return Page(m_pages->currentIndex());
}

int GitCommitHistoryPopover::rowCount() const
{
    return int(m_list->findChildren<CommitRowView*>(QString(), Qt::FindDirectChildrenOnly).size());
}

void GitCommitHistoryPopover::refresh()
{
    if (!m_service)
        return;
    m_repoName->setText(m_service->repoName());
    QLayoutItem* item;
    while ((item = m_listLayout->takeAt(0))) {
        delete item->widget();
        delete item;
    }
    if (m_service->isFetching()) {
        m_pages->setCurrentIndex(int(Page::loading));
    } else if (const auto error = m_service->error()) {
        m_errorText->setText(*error);
        m_pages->setCurrentIndex(int(Page::error));
    } else if (const QList<GitCommit> commits = m_service->commits(); !commits.isEmpty()) {
        for (const GitCommit& commit : commits)
            m_listLayout->addWidget(new CommitRowView(commit, commit.fullHash == commits.last().fullHash, m_clock, m_list));
        m_listLayout->addStretch(1);
        m_pages->setCurrentIndex(int(Page::list));
    } else {
        m_pages->setCurrentIndex(int(Page::empty));
    }
}

void GitCommitHistoryPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ChromePalette& chrome = ChromePalette::current();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, palette().color(QPalette::Window));
    painter.setPen(chrome.separator());
    painter.drawPath(shape);
}

bool GitCommitHistoryPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // A press anywhere but inside the popover closes it.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget != this && !isAncestorOf(widget) && isVisible())
            deleteLater();
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && isVisible()) {
        deleteLater();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
