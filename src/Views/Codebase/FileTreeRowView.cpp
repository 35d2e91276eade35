#include "Views/Codebase/FileTreeRowView.h"

#include "Models/SessionCodebaseState.h"
#include "Platform/FileManagerReveal.h"
#include "Services/CodebaseTreeService.h"
#include "Services/DropCommandBuilder.h"
#include "Services/SessionStore.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeTint.h"
#include "Views/Chrome/ChromeWidgets.h"
#include "Views/Codebase/CodebaseSymbol.h"
#include "Views/Codebase/GitHistoryButton.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace {

QFont pixelFont(const QFont& base, qreal pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(std::max(1, qRound(pixels)));
    font.setWeight(weight);
    return font;
}

// The current folder's dot. Its "text" names the row's relative path, so that a window state
// dump shows which row is marked.
class CurrentDirectoryDot final : public QWidget {
public:
    CurrentDirectoryDot(int side, const QString& relativePath, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("codebase-current-directory"));
        setProperty("text", relativePath);
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ChromePalette::current().currentDirectoryIndicator());
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

FileTreeRowView::FileTreeRowView(SessionStore* store, const QUuid& sessionID, GitService* gitService,
                                 const FileTreeNode& node, int level, qreal sidebarFontSize, const Marks& marks,
                                 QWidget* parent)
    : TreeRowWidget(level, parent)
    , m_store(store)
    , m_sessionID(sessionID)
    , m_node(node)
    , m_fontSize(sidebarFontSize)
    , m_marks(marks)
{
    setObjectName(QStringLiteral("codebase-tree-row"));
    setMouseTracking(true);
    setToolTip(toolTipText());

    const qreal textSize = std::max<qreal>(sidebarFontSize - 2, 10);
    const qreal smallSize = std::max<qreal>(sidebarFontSize - 3, 9);
    const int chevronWidth = int(std::max<qreal>(sidebarFontSize - 3, 8));

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(level * 12 + 6, 4, 6, 4);
    line->setSpacing(6);

    if (node.isDirectory) {
        auto* chevron = new SymbolButton(ChromeSymbol::Name::chevronRight, this);
        chevron->setObjectName(QStringLiteral("codebase-tree-chevron"));
        chevron->setSymbolColor(&ChromePalette::secondaryText);
        chevron->setSymbolSize(smallSize * 0.8);
        chevron->setSide(std::max(chevronWidth, 10));
        chevron->setRotation(marks.isExpanded ? 90 : 0);
        chevron->setFocusPolicy(Qt::NoFocus);
        connect(chevron, &QAbstractButton::clicked, this, [this] {
            if (m_store)
                m_store->codebaseTree()->toggleDirectoryNode(m_node.relativePath, m_sessionID);
        });
        line->addWidget(chevron);
    } else {
        line->addSpacing(std::max(chevronWidth, 10));
    }

    auto* icon = new QLabel(this);
    const int iconSide = qRound(textSize + 2);
    const bool folder = node.isDirectory;
    ChromeTint::setPixmap(icon, [this, folder, iconSide] {
        const ChromePalette& chrome = ChromePalette::current();
        return CodebaseSymbol::pixmap(folder ? CodebaseSymbol::Name::folder : CodebaseSymbol::Name::docText,
                                      folder ? chrome.folder() : chrome.fileText(), iconSide, devicePixelRatioF());
    });
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(icon);

    auto* name = new ChromeLabel(pixelFont(font(), textSize), &ChromePalette::primaryText, 1, this);
    name->setObjectName(QStringLiteral("codebase-tree-row-name"));
    name->setText(node.name);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(name, 1);

    if (node.isDirectory && marks.hasGitRepo)
        line->addWidget(new GitHistoryButton(gitService, sidebarFontSize, node.path, this));

    if (marks.isCurrentDirectory)
        line->addWidget(new CurrentDirectoryDot(int(std::max<qreal>(sidebarFontSize * 0.5, 5)), node.relativePath, this));
}

FileTreeRowView::~FileTreeRowView() = default;

QString FileTreeRowView::toolTipText() const
{
    return m_node.isDirectory ? QStringLiteral("Double-click to cd the terminal here")
                              : QStringLiteral("Double-click to insert this path");
}

QColor FileTreeRowView::backgroundFill() const
{
    const ChromePalette& chrome = ChromePalette::current();
    if (m_marks.isSelected)
        return chrome.fileSelectionFill();
    if (m_marks.isCurrentDirectory)
        return chrome.currentDirectoryFill();
    if (m_node.isDirectory && m_marks.isCurrentDirectoryAncestor)
        return chrome.currentDirectoryAncestorFill();
    if (isHovered())
        return chrome.subtleFill();
    return Qt::transparent;
}

QString FileTreeRowView::quotedPath(const QString& path)
{
    return DropCommandBuilder::quotedPath(path);
}

void FileTreeRowView::handleTap()
{
    if (!m_store)
        return;
    if (m_node.isDirectory)
        m_store->codebaseTree()->toggleDirectoryNode(m_node.relativePath, m_sessionID);
    else
        m_store->codebaseState(m_sessionID)->setSelectedRelativePath(m_node.relativePath);
}

void FileTreeRowView::handleDoubleClick()
{
    cancelPendingTap();
    if (!m_store)
        return;
    const QString quoted = quotedPath(m_node.path);
    // A cd runs only where the shell waits for a command; anywhere else it would land in a
    // running program or behind a half-typed line, so the path alone is typed there.
    if (m_node.isDirectory && m_store->isAtIdlePrompt(m_sessionID))
        typeIntoSession(QStringLiteral("cd -- ") + quoted, true);
    else
        typeIntoSession(quoted, false);
}

void FileTreeRowView::typeIntoSession(const QString& text, bool pressesReturn)
{
    if (!m_store->sendText(text, m_sessionID, {.before = {}, .pressesReturn = pressesReturn}))
        QApplication::beep();
}

void FileTreeRowView::copyPath() const
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(m_node.path);
    }
}

QMenu* FileTreeRowView::makeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("codebase-tree-row-menu"));
    menu->addAction(m_node.isDirectory ? QStringLiteral("Open in Terminal") : QStringLiteral("Insert Path"), this,
                    &FileTreeRowView::handleDoubleClick);
    menu->addSeparator();
    const QString path = m_node.path;
    menu->addAction(QStringLiteral("Reveal in File Manager"), this, [path] { FileManagerReveal::reveal(path); });
    menu->addAction(QStringLiteral("Copy Path"), this, &FileTreeRowView::copyPath);
    return menu;
}

QMimeData* FileTreeRowView::makeDragData() const
{
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(m_node.path)});
    return data;
}

void FileTreeRowView::mouseMoveEvent(QMouseEvent* event)
{
    if (!isPressed() || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - pressPosition()).manhattanLength() < QApplication::startDragDistance()) {
        TreeRowWidget::mouseMoveEvent(event);
        return;
    }
    endPress();
    auto* drag = new QDrag(this);
    drag->setMimeData(makeDragData());
    drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}
