#include "Views/Codebase/SessionCodebaseView.h"

#include "Models/SessionCodebaseState.h"
#include "Models/TerminalSession.h"
#include "Services/CodebaseTreeService.h"
#include "Services/FileTreeLoader.h"
#include "Services/FileTreeWatcher.h"
#include "Services/GitService.h"
#include "Services/SessionStore.h"
#include "Views/Chrome/CapsuleButton.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeTint.h"
#include "Views/Codebase/CodebaseSymbol.h"
#include "Views/Codebase/GitHistoryButton.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int deepestLevelWithChildren = 31;

QFont pixelFont(const QFont& base, qreal pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(std::max(1, qRound(pixels)));
    font.setWeight(weight);
    return font;
}

QWidget* spinner(int indent, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("codebase-level-loading"));
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(indent, 2, 0, 2);
    auto* busy = new QProgressBar(holder);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(40, 4);
    line->addWidget(busy);
    line->addStretch(1);
    return holder;
}

} // namespace

SessionCodebaseView::SessionCodebaseView(TerminalSession* session, SessionStore* store, qreal sidebarFontSize,
                                         QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_store(store)
    , m_sessionID(session->id())
    , m_fontSize(sidebarFontSize)
    , m_gitService(new GitService(&store->clock(), this))
{
    setObjectName(QStringLiteral("codebase-panel"));
    const qreal textSize = std::max<qreal>(sidebarFontSize - 2, 10);
    const qreal smallSize = std::max<qreal>(sidebarFontSize - 3, 9);

    m_header = new QWidget(this);
    m_headerLayout = new QHBoxLayout(m_header);
    m_headerLayout->setContentsMargins(0, 0, 0, 2);
    m_headerLayout->setSpacing(6);
    auto* folderIcon = new QLabel(m_header);
    ChromeTint::setPixmap(folderIcon, [this, side = qRound(textSize + 2)] {
        return CodebaseSymbol::pixmap(CodebaseSymbol::Name::folderFill, ChromePalette::current().folder(), side,
                                      devicePixelRatioF());
    });
    m_headerLayout->addWidget(folderIcon);
    m_rootName = new ChromeLabel(pixelFont(font(), textSize, QFont::DemiBold), &ChromePalette::primaryText, 1, m_header);
    m_rootName->setObjectName(QStringLiteral("codebase-root-name"));
    m_headerLayout->addWidget(m_rootName);
    m_headerLayout->addStretch(1);
    m_headerLayout->addSpacing(6);
    auto* pin = new CapsuleButton(QStringLiteral("Pin"), smallSize, QMargins(6, 3, 6, 3), m_header);
    pin->setObjectName(QStringLiteral("codebase-pin-button"));
    pin->setToolTip(QStringLiteral("Attach the current folder so this tree stays pinned to the session"));
    connect(pin, &QAbstractButton::clicked, this, [this] {
        if (m_store && m_session) {
            if (const auto root = m_store->codebaseTree()->resolvedCodebaseRootPath(*m_session))
                attachFolder(*root);
        }
    });
    m_pinButton = pin;
    m_headerLayout->addWidget(pin);

    m_content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 2, 0, 2);
    m_contentLayout->setSpacing(2);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    m_column->addWidget(m_header);
    m_column->addWidget(m_content);

    for (const auto signal : {&TerminalSession::codebaseRootChanged, &TerminalSession::currentDirectoryChanged,
                              &TerminalSession::expandedCodebaseRelativePathsChanged, &TerminalSession::isSSHChanged})
        connect(session, signal, this, &SessionCodebaseView::scheduleRefresh);
    refreshNow();
}

SessionCodebaseView::~SessionCodebaseView() = default;

void SessionCodebaseView::scheduleRefresh()
{
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_refreshScheduled)
            refreshNow();
    });
}

void SessionCodebaseView::observe(SessionCodebaseState* state)
{
    if (m_state == state)
        return;
    if (m_state)
        m_state->disconnect(this);
    m_state = state;
    for (const auto signal : {&SessionCodebaseState::childrenByRelativePathChanged, &SessionCodebaseState::loadingRelativePathsChanged,
                              &SessionCodebaseState::errorByRelativePathChanged, &SessionCodebaseState::selectedRelativePathChanged,
                              &SessionCodebaseState::currentDirectoryRelativePathChanged,
                              &SessionCodebaseState::needsCodebaseRootReauthorizationChanged})
        connect(state, signal, this, &SessionCodebaseView::scheduleRefresh);
}

void SessionCodebaseView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_store || !m_session)
        return;
    CodebaseTreeService* tree = m_store->codebaseTree();
    tree->loadCodebaseChildrenIfNeeded(m_sessionID, QString());
    // A pinned tree restored from the session list is watched from the moment it shows.
    if (m_session->codebaseRoot() && !tree->watcher(m_sessionID))
        tree->startWatchingCodebase(m_sessionID);
    m_checkedRoot.reset();
    scheduleRefresh();
}

void SessionCodebaseView::addContent(QWidget* widget)
{
    m_contentLayout->addWidget(widget);
    // Shown now rather than on the next pass of the event loop, so what the panel shows is
    // settled when the refresh returns.
    widget->setVisible(true);
}

void SessionCodebaseView::clearContent()
{
    QLayoutItem* item;
    while ((item = m_contentLayout->takeAt(0))) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void SessionCodebaseView::refreshNow()
{
    m_refreshScheduled = false;
    if (!m_store || !m_session)
        return;
    TerminalSession& session = *m_session;
    observe(m_store->codebaseState(m_sessionID));
    SessionCodebaseState& state = *m_state;
    clearContent();

    const std::optional<QString> root = m_store->codebaseTree()->resolvedCodebaseRootPath(session);
    if (!root) {
        m_header->hide();
        // A pinned folder that cannot be reached at all: only the prompt.
        if (session.codebaseRoot())
            addContent(makeReauthorizePrompt());
        return;
    }
    m_header->show();
    // The root is checked for a repository when the panel shows and again whenever the tree
    // moves to another folder (a tree that follows the shell's folder moves with every cd).
    if (m_checkedRoot != root) {
        m_checkedRoot = root;
        m_rootHasGitRepo = QFileInfo::exists(*root + QStringLiteral("/.git"));
    }
    m_rootName->setText(QFileInfo(*root).fileName().isEmpty() ? *root : QFileInfo(*root).fileName());
    m_pinButton->setVisible(!session.codebaseRoot());
    const QString gitFolder = m_rootHasGitRepo.value_or(false) ? *root : QString();
    auto* existing = static_cast<GitHistoryButton*>(m_gitButton);
    if (!existing || existing->folderPath() != gitFolder) {
        delete m_gitButton;
        m_gitButton = nullptr;
        if (!gitFolder.isEmpty()) {
            m_gitButton = new GitHistoryButton(m_gitService, m_fontSize, gitFolder, m_header);
            m_headerLayout->insertWidget(2, m_gitButton);
        }
    }

    const qreal textSize = std::max<qreal>(m_fontSize - 2, 10);
    if (state.needsCodebaseRootReauthorization()) {
        addContent(makeReauthorizePrompt());
    } else if (const auto error = state.error(QString())) {
        auto* text = new ChromeLabel(pixelFont(font(), textSize), &ChromePalette::warning, 2, m_content);
        text->setObjectName(QStringLiteral("codebase-level-error"));
        text->setText(*error);
        addContent(text);
    } else if (!state.isLoading(QString()) || state.isLoaded(QString())) {
        const std::optional<QString> current = state.currentDirectoryRelativePath();
        appendRows(QString(), state.children(QString()), 0, current, FileTreeLoader::ancestorRelativePaths(current));
    } else {
        addContent(spinner(0, m_content));
    }
}

void SessionCodebaseView::appendRows(const QString& parentPath, const QList<FileTreeNode>& nodes, int level,
                                     const std::optional<QString>& current, const QSet<QString>& ancestors)
{
    CodebaseTreeService* tree = m_store->codebaseTree();
    SessionCodebaseState& state = *m_state;
    for (const FileTreeNode& node : nodes) {
        if (node.relativePath.isEmpty() || node.relativePath == parentPath)
            continue;
        FileTreeRowView::Marks marks;
        marks.isExpanded = node.isDirectory && tree->isDirectoryExpanded(node.relativePath, m_sessionID);
        marks.isSelected = state.selectedRelativePath() == node.relativePath;
        marks.isCurrentDirectory = current == node.relativePath;
        marks.isCurrentDirectoryAncestor = ancestors.contains(node.relativePath);
        marks.hasGitRepo = node.isDirectory && folderHasGitRepo(node);
        addContent(new FileTreeRowView(m_store, m_sessionID, m_gitService, node, level, m_fontSize, marks, m_content));

        // Children show below open folders down to level 31; deeper folders open but list nothing.
        if (!marks.isExpanded || level > deepestLevelWithChildren)
            continue;
        tree->loadCodebaseChildrenIfNeeded(m_sessionID, node.relativePath);
        if (const auto error = state.error(node.relativePath)) {
            auto* text = new ChromeLabel(pixelFont(font(), std::max<qreal>(m_fontSize - 3, 9)), &ChromePalette::warning, 2, m_content);
            text->setObjectName(QStringLiteral("codebase-level-error"));
            text->setText(*error);
            text->setContentsMargins((level + 1) * 12 + 22, 0, 0, 0);
            addContent(text);
        } else if (!state.isLoading(node.relativePath) || state.isLoaded(node.relativePath)) {
            appendRows(node.relativePath, state.children(node.relativePath), level + 1, current, ancestors);
        } else {
            addContent(spinner((level + 1) * 12 + 10, m_content));
        }
    }
}

bool SessionCodebaseView::folderHasGitRepo(const FileTreeNode& node)
{
    const auto known = m_gitRepoByPath.constFind(node.path);
    if (known != m_gitRepoByPath.constEnd())
        return *known;
    const bool hasRepo = QFileInfo::exists(node.path + QStringLiteral("/.git"));
    m_gitRepoByPath.insert(node.path, hasRepo);
    return hasRepo;
}

QWidget* SessionCodebaseView::makeReauthorizePrompt()
{
    auto* prompt = new QWidget(m_content);
    prompt->setObjectName(QStringLiteral("codebase-reauthorize-prompt"));
    auto* column = new QVBoxLayout(prompt);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* text = new ChromeLabel(pixelFont(font(), std::max<qreal>(m_fontSize - 2, 10)), &ChromePalette::warning, 3, prompt);
    text->setObjectName(QStringLiteral("codebase-reauthorize-text"));
    text->setText(QStringLiteral("Folder access expired. Re-authorize to refresh the tree."));
    column->addWidget(text);
    auto* button = new CapsuleButton(QStringLiteral("Re-authorize Folder"), std::max<qreal>(m_fontSize - 3, 9),
                                     QMargins(8, 4, 8, 4), prompt);
    button->setObjectName(QStringLiteral("codebase-reauthorize-button"));
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_store)
            m_store->codebaseTree()->reauthorizeCodebaseRoot(m_sessionID);
    });
    column->addWidget(button, 0, Qt::AlignLeft);
    return prompt;
}

void SessionCodebaseView::attachFolder(const QString& startPath)
{
    if (!m_store)
        return;
    CodebaseTreeService* tree = m_store->codebaseTree();
    if (const auto chosen = tree->chooseFolder(startPath, QStringLiteral("Attach")))
        tree->attachCodebaseRoot(*chosen, m_sessionID, true);
}

QList<FileTreeRowView*> SessionCodebaseView::rows() const
{
    QList<FileTreeRowView*> result;
    for (int i = 0; i < m_contentLayout->count(); ++i) {
        if (auto* row = qobject_cast<FileTreeRowView*>(m_contentLayout->itemAt(i)->widget()))
            result.append(row);
    }
    return result;
}

FileTreeRowView* SessionCodebaseView::row(const QString& relativePath) const
{
    for (FileTreeRowView* row : rows()) {
        if (row->node().relativePath == relativePath)
            return row;
    }
    return nullptr;
}
