/*
 * Builds one line of the remote tree from an entry and turns mouse, menu and drop input into
 * callback calls or clipboard text. The constructor reads the expansion, loading and working
 * directory state once and adds the matching widgets, so a later change shows only when the tree
 * makes new rows. Taps go to handleTap and double clicks to handleDoubleClick, while a drag passes
 * through setDropTargeted and ends in acceptDrop. A callback that is not set is skipped without a
 * message.
 */
#include "Views/RemoteFiles/RemoteFileTreeRow.h"

#include "Models/RemoteSessionState.h"
#include "Services/Remote/ShellWords.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeSymbol.h"
#include "Views/Chrome/ChromeTint.h"
#include "Views/Chrome/ChromeWidgets.h"
#include "Views/Codebase/CodebaseSymbol.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QUrl>

#include <algorithm>

namespace {

// Rounds to whole pixels, so 10.5 becomes 11, and stays at 1 or more because QFont takes no pixel
// size of zero or less.
QFont pixelFont(const QFont& base, qreal pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(std::max(1, qRound(pixels)));
    font.setWeight(weight);
    return font;
}

// The colour is read from the palette on each paint, so a repaint is enough to follow a palette
// change.
class WorkingDirectoryDot final : public QWidget {
public:
    WorkingDirectoryDot(int side, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("remote-tree-working-directory"));
        setFixedSize(side, side);
        setToolTip(QStringLiteral("The shell's working directory"));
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

// A link to a folder gets the filled folder, which sets it apart from a real one. Plain files
// leave the switch for the last return; with no default label, a compiler can warn when a new kind
// has no case.
QPixmap kindIcon(RemoteFileEntry::Kind kind, int side, qreal ratio)
{
    const ChromePalette& chrome = ChromePalette::current();
    switch (kind) {
    case RemoteFileEntry::Kind::directory:
    case RemoteFileEntry::Kind::directoryLink:
        return CodebaseSymbol::pixmap(kind == RemoteFileEntry::Kind::directory ? CodebaseSymbol::Name::folder
                                                                                : CodebaseSymbol::Name::folderFill,
                                      chrome.folder(), side, ratio);
    case RemoteFileEntry::Kind::executable:
        return ChromeSymbol::icon(ChromeSymbol::Name::terminal, chrome.fileText(), side).pixmap(side, side);
    case RemoteFileEntry::Kind::link:
        return CodebaseSymbol::pixmap(CodebaseSymbol::Name::docText, chrome.symlink(), side, ratio);
    case RemoteFileEntry::Kind::other:
        return CodebaseSymbol::pixmap(CodebaseSymbol::Name::docText, chrome.tertiaryText(), side, ratio);
    case RemoteFileEntry::Kind::file:
        break;
    }
    return CodebaseSymbol::pixmap(CodebaseSymbol::Name::docText, chrome.fileText(), side, ratio);
}

void putOnClipboard(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

} // namespace

RemoteFileTreeRow::RemoteFileTreeRow(const RemoteFileEntry& entry, int level, const Context& context, QWidget* parent)
    : TreeRowWidget(level, parent)
    , m_entry(entry)
    , m_context(context)
{
    setObjectName(QStringLiteral("remote-tree-row"));
    // The window state dump names a row by its remote path.
    setProperty("text", entry.path);
    // Qt offers a drag to the nearest ancestor that accepts drops, so one over a file's row
    // reaches the tree view, which uploads into the root folder.
    setAcceptDrops(isFolder());
    setToolTip(isFolder() ? QStringLiteral("Double-click to cd the remote shell here")
                          : QStringLiteral("Double-click to insert this path"));

    const qreal fontSize = context.sidebarFontSize;
    // The lower bounds keep small sidebar fonts readable: size 12 gives text 10, small 9 and
    // chevron 9, while size 8 gives 10, 9 and 8.
    const qreal textSize = std::max<qreal>(fontSize - 2, 10);
    const qreal smallSize = std::max<qreal>(fontSize - 3, 9);
    const int chevronWidth = int(std::max<qreal>(fontSize - 3, 8));

    auto* line = new QHBoxLayout(this);
    // Twelve pixels for each level plus a margin of 6, so level 2 starts at 30. The tree view's
    // indents for notes and busy bars rest on the same step of 12.
    line->setContentsMargins(level * 12 + 6, 4, 6, 4);
    line->setSpacing(6);

    if (isFolder()) {
        auto* chevron = new SymbolButton(ChromeSymbol::Name::chevronRight, this);
        chevron->setObjectName(QStringLiteral("remote-tree-chevron"));
        chevron->setSymbolColor(&ChromePalette::secondaryText);
        chevron->setSymbolSize(smallSize * 0.8);
        chevron->setSide(std::max(chevronWidth, 10));
        chevron->setRotation(isExpanded() ? 90 : 0);
        chevron->setFocusPolicy(Qt::NoFocus);
        chevron->setAccessibleName((isExpanded() ? QStringLiteral("Collapse ") : QStringLiteral("Expand "))
                                   + ChromeLabel::displayedText(entry.name));
        connect(chevron, &QAbstractButton::clicked, this, &RemoteFileTreeRow::handleTap);
        line->addWidget(chevron);
    } else {
        // As wide as the chevron at the default font size, where its side is max(9, 10) = 10, so
        // file and folder icons line up.
        line->addSpacing(10);
    }

    auto* icon = new QLabel(this);
    // Passed as a function, so the palette and the pixel ratio are read when it runs. Kind and
    // side are captured by value because the entry reference may not outlive the constructor.
    ChromeTint::setPixmap(icon, [this, kind = entry.kind, side = qRound(textSize + 2)] {
        return kindIcon(kind, side, devicePixelRatioF());
    });
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(icon);

    auto* name = new ChromeLabel(pixelFont(font(), textSize),
                                 entry.name.startsWith(QLatin1Char('.')) ? &ChromePalette::secondaryText
                                                                         : &ChromePalette::primaryText,
                                 1, this);
    name->setObjectName(QStringLiteral("remote-tree-row-name"));
    name->setElideMode(Qt::ElideMiddle);
    name->setText(entry.name);
    // The label lets mouse events through to the row, which handles taps and double clicks for the
    // whole line.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(name, 1);

    if (showsLoadingIndicator()) {
        auto* busy = new QProgressBar(this);
        busy->setObjectName(QStringLiteral("remote-tree-row-loading"));
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(24, 4);
        line->addWidget(busy);
    }
    if (showsWorkingDirectoryDot())
        line->addWidget(new WorkingDirectoryDot(int(std::max<qreal>(fontSize * 0.5, 5)), this));
}

RemoteFileTreeRow::~RemoteFileTreeRow() = default;

// False for files and once the remote state is gone. showsLoadingIndicator relies on this and uses
// the remote pointer without a check of its own.
bool RemoteFileTreeRow::isExpanded() const
{
    return isFolder() && m_context.remote && m_context.remote->expandedPaths().contains(m_entry.path);
}

bool RemoteFileTreeRow::showsLoadingIndicator() const
{
    return isExpanded() && m_context.remote->loadingPaths().contains(m_entry.path);
}

bool RemoteFileTreeRow::showsWorkingDirectoryDot() const
{
    // The working directory is optional; while it is unknown it equals no path, so no row has the
    // dot.
    return m_context.remote && m_context.remote->workingDirectory() == m_entry.path;
}

QColor RemoteFileTreeRow::backgroundFill() const
{
    const ChromePalette& chrome = ChromePalette::current();
    // The drop highlight is tested first because a row can be hovered and targeted at once. It is
    // the accent colour at 20 percent opacity.
    if (m_isDropTargeted) {
        QColor fill = chrome.accent();
        fill.setAlphaF(0.2f);
        return fill;
    }
    if (isHovered())
        return chrome.subtleFill();
    return Qt::transparent;
}

void RemoteFileTreeRow::handleTap()
{
    if (isFolder() && m_context.onToggle)
        m_context.onToggle(m_entry);
}

void RemoteFileTreeRow::handleDoubleClick()
{
    // Drops the tap left pending by the first click, so that a double click on a folder does not
    // toggle it as well.
    cancelPendingTap();
    const auto& action = isFolder() ? m_context.onOpen : m_context.onInsertPath;
    if (action)
        action(m_entry);
}

// Only the path is quoted, not the host: host web1 and path /srv/my file give "web1:" followed by
// the quoted form of /srv/my file.
QString RemoteFileTreeRow::scpPath(const QString& scpHost, const QString& path)
{
    return scpHost + QLatin1Char(':') + ShellWords::quoted(path);
}

void RemoteFileTreeRow::copyPath() const
{
    putOnClipboard(m_entry.path);
}

void RemoteFileTreeRow::copyScpPath() const
{
    putOnClipboard(scpPath(m_context.scpHost, m_entry.path));
}

QMenu* RemoteFileTreeRow::makeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("remote-tree-row-menu"));
    // The entry and context are copied into the actions, so these still work if a refresh replaces
    // the row while the menu is open. The two copy actions are bound to the row itself instead,
    // because they read its fields.
    const RemoteFileEntry entry = m_entry;
    const Context context = m_context;
    const auto add = [menu, entry](const QString& title, const std::function<void(const RemoteFileEntry&)>& action) {
        menu->addAction(title, menu, [action, entry] {
            if (action)
                action(entry);
        });
    };
    if (isFolder()) {
        add(QStringLiteral("Open in Terminal"), context.onOpen);
        add(QStringLiteral("Show as Root"), context.onShowAsRoot);
        add(QStringLiteral("Upload Files Here…"), context.onChooseUpload);
        add(QStringLiteral("Refresh"), context.onRefresh);
        menu->addSeparator();
        menu->addAction(QStringLiteral("Copy Path"), this, &RemoteFileTreeRow::copyPath);
        menu->addAction(QStringLiteral("Copy scp Path"), this, &RemoteFileTreeRow::copyScpPath);
        add(QStringLiteral("Insert Path"), context.onInsertPath);
        return menu;
    }
    add(QStringLiteral("Insert Path"), context.onInsertPath);
    // Downloading and editing are offered just for entries that can be transferred; the others
    // keep the insert and copy items.
    if (entry.isTransferable()) {
        add(context.downloadAsksForDestination ? QStringLiteral("Download…") : QStringLiteral("Download"),
            context.onDownload);
        add(QStringLiteral("Edit Locally"), context.onEdit);
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Copy Path"), this, &RemoteFileTreeRow::copyPath);
    menu->addAction(QStringLiteral("Copy scp Path"), this, &RemoteFileTreeRow::copyScpPath);
    return menu;
}

// The result says whether the row took the drop, not whether an upload began: a folder row with no
// upload callback still returns true.
bool RemoteFileTreeRow::acceptDrop(const QMimeData* data)
{
    if (!isFolder() || !data || !data->hasUrls())
        return false;
    // The row passes every URL on; the tree keeps the local files.
    if (m_context.onUpload)
        m_context.onUpload(data->urls(), m_entry.path);
    return true;
}

void RemoteFileTreeRow::setDropTargeted(bool targeted)
{
    // Repaints only on a real change. The flag reaches the screen through backgroundFill.
    if (m_isDropTargeted == targeted)
        return;
    m_isDropTargeted = targeted;
    update();
}

void RemoteFileTreeRow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!isFolder() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    setDropTargeted(true);
    event->acceptProposedAction();
}

void RemoteFileTreeRow::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void RemoteFileTreeRow::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight has to be cleared here, whether or
    // not the drop is taken.
    setDropTargeted(false);
    if (acceptDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}
