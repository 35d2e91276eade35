/*
 * Shows one session's remote files as a header, status lines, a tree, edited files and recent
 * transfers. Signals of the remote state lead through a zero-delay timer to refreshNow or to a
 * single section's refresh, which reads m_remote again and rebuilds its widgets. User actions go
 * the other way, to the coordinator, the channel or the store, which are looked up at the time of
 * the action and may be absent. Uploads run from requestUpload through an optional wait for a
 * listing and checkConflicts to upload, and presentAlerts puts questions and results to the user.
 */
#include "Views/RemoteFiles/RemoteFileTreeView.h"

#include "Models/RemoteSessionState.h"
#include "Models/TerminalSession.h"
#include "Platform/UserDefaults.h"
#include "Services/Remote/RemoteSessionCoordinator.h"
#include "Services/Remote/RemoteShellChannel.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/Remote/ShellWords.h"
#include "Services/SessionStore.h"
#include "Views/Chrome/CapsuleButton.h"
#include "Views/Chrome/ChromeMenuButton.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeSymbol.h"
#include "Views/Chrome/ChromeTint.h"
#include "Views/Chrome/ChromeWidgets.h"
#include "Views/RemoteFiles/RemoteTransferRow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Rows at levels 0 to 31 may show children, so the deepest possible row is at level 32. The bound
// ends the recursion in appendRows however the listings refer to one another.
constexpr int deepestLevelWithChildren = 31;
constexpr int shownTransfers = 5;

QFont pixelFont(const QFont& base, qreal pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(std::max(1, qRound(pixels)));
    font.setWeight(weight);
    return font;
}

// Styles a button that shows a character instead of a drawn symbol. A caller that needs a subclass
// passes it as `made`; it then keeps the parent it was built with, and `parent` goes unused. The
// glyph is drawn 2 pixels larger than `size`, so 9 becomes 11.
QToolButton* glyphButton(const QString& glyph, const QString& name, const QString& help, qreal size, QWidget* parent,
                         QToolButton* made = nullptr)
{
    auto* button = made ? made : new QToolButton(parent);
    button->setObjectName(name);
    button->setText(glyph);
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(pixelFont(button->font(), size + 2));
    ChromeTint::setColor(button, QPalette::ButtonText, &ChromePalette::secondaryText);
    return button;
}

QPushButton* smallPushButton(const QString& text, const QString& name, qreal size, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFont(pixelFont(button->font(), size));
    button->setFocusPolicy(Qt::NoFocus);
    // The fixed policy keeps the button at its text's size instead of letting the layout stretch
    // it.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// Empties a section before it is rebuilt. Widgets are hidden at once because deleteLater frees
// them only when the event loop runs again, and until then they would stay drawn over the new
// ones. The late deletion also lets a rebuild start from a signal of one of these widgets. Layout
// items have no parent to free them, so they are deleted here.
void clearLayout(QVBoxLayout* layout)
{
    QLayoutItem* item;
    while ((item = layout->takeAt(0))) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* innerItem = inner->takeAt(0)) {
                if (QWidget* widget = innerItem->widget()) {
                    widget->hide();
                    widget->deleteLater();
                }
                delete innerItem;
            }
        }
        delete item;
    }
}

} // namespace

// The session and the store must not be null, because the initializers already use both. The
// session's ID is kept by value, so the coordinator can be looked up later without the session
// object.
RemoteFileTreeView::RemoteFileTreeView(TerminalSession* session, SessionStore* store, qreal sidebarFontSize,
                                       QWidget* parent, UserDefaults* defaults)
    : QWidget(parent)
    , m_session(session)
    , m_store(store)
    , m_remote(store->remoteState(session->id()))
    , m_sessionID(session->id())
    , m_fontSize(sidebarFontSize)
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    setObjectName(QStringLiteral("remote-file-browser"));
    setAcceptDrops(true);
    // Hidden files are shown until the user has stored a choice.
    m_showsHiddenFiles = m_defaults->boolValue(showsHiddenFilesKey).value_or(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    buildHeader();
    column->addWidget(m_header);

    m_status = new QWidget(this);
    m_statusLayout = new QVBoxLayout(m_status);
    m_statusLayout->setContentsMargins(0, 0, 0, 0);
    m_statusLayout->setSpacing(6);
    column->addWidget(m_status);

    m_tree = new QWidget(this);
    m_tree->setObjectName(QStringLiteral("remote-tree"));
    m_treeLayout = new QVBoxLayout(m_tree);
    m_treeLayout->setContentsMargins(0, 2, 0, 2);
    m_treeLayout->setSpacing(2);
    // The effect stays on the tree for the view's whole life, and refreshTree sets its opacity
    // without a null check. The widget takes ownership of it.
    auto* opacity = new QGraphicsOpacityEffect(m_tree);
    opacity->setOpacity(1.0);
    m_tree->setGraphicsEffect(opacity);
    column->addWidget(m_tree);

    m_edited = new QWidget(this);
    m_edited->setObjectName(QStringLiteral("remote-edited-files"));
    m_editedLayout = new QVBoxLayout(m_edited);
    m_editedLayout->setContentsMargins(6, 6, 6, 6);
    m_editedLayout->setSpacing(4);
    column->addWidget(m_edited);

    m_transfers = new QWidget(this);
    m_transfers->setObjectName(QStringLiteral("remote-transfers"));
    m_transfersLayout = new QVBoxLayout(m_transfers);
    m_transfersLayout->setContentsMargins(0, 2, 0, 0);
    m_transfersLayout->setSpacing(4);
    column->addWidget(m_transfers);

    // Transfers and edited files change often while a transfer runs; they rebuild only their own
    // section, so the tree's rows (and a context menu open on one) stay put.
    for (const auto signal : {&RemoteSessionState::connectionChanged, &RemoteSessionState::integrationChanged,
                              &RemoteSessionState::identityChanged, &RemoteSessionState::workingDirectoryChanged,
                              &RemoteSessionState::treeRootChanged, &RemoteSessionState::listingsChanged,
                              &RemoteSessionState::listingFailuresChanged, &RemoteSessionState::loadingPathsChanged,
                              &RemoteSessionState::expandedPathsChanged, &RemoteSessionState::isWaitingForPromptChanged,
                              &RemoteSessionState::isUnresponsiveChanged})
        connect(m_remote, signal, this, &RemoteFileTreeView::scheduleRefresh);
    // These two signals go to their own section's refresh and leave the tree's layout alone.
    connect(m_remote, &RemoteSessionState::transfersChanged, this, [this] { scheduleSectionRefresh(&RemoteFileTreeView::refreshTransfers); });
    connect(m_remote, &RemoteSessionState::editedFilesChanged, this, [this] { scheduleSectionRefresh(&RemoteFileTreeView::refreshEditedFiles); });
    // The session's own name is the last fallback before the fixed text in hostName, so a change
    // to it can alter the header.
    connect(session, &TerminalSession::remoteDisplayNameChanged, this, &RemoteFileTreeView::scheduleRefresh);
    // Runs directly instead of by timer, so the sections are filled before the view is first
    // shown.
    refreshNow();
}

RemoteFileTreeView::~RemoteFileTreeView() = default;

// Looked up for each use and never stored, so callers see the session's present coordinator. The
// result can be null, and callers check it.
RemoteSessionCoordinator* RemoteFileTreeView::coordinator() const
{
    return m_store ? m_store->remoteCoordinator(m_sessionID) : nullptr;
}

// Creates the header's controls once. Later refreshes change only their text, check mark and
// visibility, so an open options menu survives them.
void RemoteFileTreeView::buildHeader()
{
    const qreal textSize = std::max<qreal>(m_fontSize - 2, 10);
    const qreal smallSize = std::max<qreal>(m_fontSize - 3, 9);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("remote-tree-header"));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 2);
    row->setSpacing(6);
    auto* server = new QLabel(m_header);
    const int iconSide = qRound(textSize + 2);
    ChromeTint::setPixmap(server, ChromeSymbol::Name::terminal, &ChromePalette::remoteBadge, iconSide);
    row->addWidget(server);

    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_hostLabel = new ChromeLabel(pixelFont(font(), textSize, QFont::DemiBold), &ChromePalette::primaryText, 1, m_header);
    m_hostLabel->setObjectName(QStringLiteral("remote-tree-host"));
    names->addWidget(m_hostLabel);
    m_rootLabel = new ChromeLabel(pixelFont(font(), smallSize), &ChromePalette::secondaryText, 1, m_header);
    m_rootLabel->setObjectName(QStringLiteral("remote-tree-root"));
    // Elides on the left, because the end of a long path tells folders apart better than its
    // start.
    m_rootLabel->setElideMode(Qt::ElideLeft);
    names->addWidget(m_rootLabel);
    row->addLayout(names, 1);
    row->addSpacing(6);

    auto* up = new SymbolButton(ChromeSymbol::Name::arrowUpCircle, m_header);
    up->setObjectName(QStringLiteral("remote-tree-up"));
    up->setSymbolColor(&ChromePalette::secondaryText);
    up->setSymbolSize(smallSize);
    up->setSide(qRound(smallSize + 6));
    up->setToolTip(QStringLiteral("Show the enclosing folder"));
    up->setAccessibleName(up->toolTip());
    up->setFocusPolicy(Qt::NoFocus);
    connect(up, &QAbstractButton::clicked, this, [this] {
        if (RemoteSessionCoordinator* c = coordinator())
            c->showParentFolder();
    });
    m_upButton = up;
    row->addWidget(up);

    auto* location = glyphButton(QStringLiteral("◎"), QStringLiteral("remote-tree-location"),
                                 QStringLiteral("Back to the working directory"), smallSize, m_header);
    connect(location, &QAbstractButton::clicked, this, [this] {
        if (RemoteSessionCoordinator* c = coordinator())
            c->showWorkingDirectory();
    });
    m_locationButton = location;
    row->addWidget(location);

    auto* refresh = new SymbolButton(ChromeSymbol::Name::arrowClockwiseCircle, m_header);
    refresh->setObjectName(QStringLiteral("remote-tree-refresh"));
    refresh->setSymbolColor(&ChromePalette::secondaryText);
    refresh->setSymbolSize(smallSize);
    refresh->setSide(qRound(smallSize + 6));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAccessibleName(refresh->toolTip());
    refresh->setFocusPolicy(Qt::NoFocus);
    connect(refresh, &QAbstractButton::clicked, this, [this] {
        if (RemoteSessionCoordinator* c = coordinator())
            c->refreshTree();
    });
    m_refreshButton = refresh;
    row->addWidget(refresh);

    // The menu button is built first and handed to glyphButton for styling, so it looks like the
    // location button beside it.
    auto* options = glyphButton(QStringLiteral("⋯"), QStringLiteral("remote-tree-options"),
                                QStringLiteral("File browser options"), smallSize, m_header, new ChromeMenuButton(m_header));
    m_optionsMenu = new QMenu(options);
    m_optionsMenu->setObjectName(QStringLiteral("remote-tree-options-menu"));
    m_hiddenFilesAction = m_optionsMenu->addAction(QStringLiteral("Show Hidden Files"));
    m_hiddenFilesAction->setCheckable(true);
    // The user's click and the stored setting meet in setShowsHiddenFiles, which saves the value
    // and schedules the refresh.
    connect(m_hiddenFilesAction, &QAction::toggled, this, &RemoteFileTreeView::setShowsHiddenFiles);
    m_optionsMenu->addSeparator();
    m_optionsMenu->addAction(QStringLiteral("Upload Files Here…"), this, [this] {
        // The root is read when the item is chosen, so the upload goes to the folder shown at that
        // moment.
        if (m_remote && m_remote->treeRoot())
            chooseFilesToUpload(*m_remote->treeRoot());
    });
    m_optionsMenu->addSeparator();
    // Made without a title: refreshHeader fills in the host's name, which can change during the
    // session.
    m_turnOffAction = m_optionsMenu->addAction(QString(), this, [this] {
        RemoteSessionCoordinator* c = coordinator();
        const auto description = c ? c->launchDescription() : std::nullopt;
        // The setting is stored under the display name of the launch description, so without a
        // description there is nothing to store it under.
        if (!description)
            return;
        // Preferences given by the coordinator's environment come before the shared ones; the
        // enable button in refreshStatus chooses in the same way.
        SSHPreferences* preferences = c->environment().preferences;
        (preferences ? *preferences : SSHPreferences::shared()).setIntegration(false, description->displayName);
    });
    options->setMenu(m_optionsMenu);
    m_optionsButton = options;
    row->addWidget(options);
}

// Joins a burst of signals into one rebuild: the first sets the flag and starts the timer, and the
// rest return early. The delay also keeps the rebuild out of the code that raised the signal,
// which may be a click on a row that the rebuild removes.
void RemoteFileTreeView::scheduleRefresh()
{
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // A direct call of refreshNow in the meantime has cleared the flag and done the work, so
        // the timer then does nothing.
        if (m_refreshScheduled)
            refreshNow();
    });
}

// Refreshes one section after control returns to the event loop. If a full refresh is pending by
// then, this one is dropped, because refreshNow rebuilds the same section anyway.
void RemoteFileTreeView::scheduleSectionRefresh(void (RemoteFileTreeView::*section)())
{
    QTimer::singleShot(0, this, [this, section] {
        if (m_remote && !m_refreshScheduled)
            (this->*section)();
    });
}

// The flag is cleared first, so a change reported during the rebuild schedules another one. The
// refresh methods use m_remote without a check and rely on the test made here.
void RemoteFileTreeView::refreshNow()
{
    m_refreshScheduled = false;
    if (!m_remote)
        return;
    refreshHeader();
    refreshStatus();
    refreshTree();
    refreshEditedFiles();
    refreshTransfers();
    // Comes last: an upload that waited for a folder's listing goes on once the sections show the
    // new state.
    resumeAwaitingUpload();
}

// Takes the first name that is not empty: the remote identity, then the connection, then the
// session. The fixed words at the end keep sentences such as the "isn't responding" line readable
// when no name is known.
QString RemoteFileTreeView::hostName() const
{
    if (m_remote) {
        if (const auto identity = m_remote->identity(); identity && !identity->displayName().isEmpty())
            return identity->displayName();
        if (const auto connection = m_remote->connection(); connection && !connection->displayName.isEmpty())
            return connection->displayName;
    }
    if (m_session && m_session->remoteDisplayName() && !m_session->remoteDisplayName()->isEmpty())
        return *m_session->remoteDisplayName();
    return QStringLiteral("the server");
}

// Differs from hostName in its order: the connection's destination comes first, then its display
// name. The identity's name is used only through hostName, when the connection gives neither.
QString RemoteFileTreeView::scpHost() const
{
    if (m_remote) {
        if (const auto connection = m_remote->connection()) {
            if (connection->destination && !connection->destination->isEmpty())
                return *connection->destination;
            if (!connection->displayName.isEmpty())
                return connection->displayName;
        }
    }
    return hostName();
}

// The early return avoids a write and a rebuild when the value is unchanged. The tree and the
// menu's check mark follow with the scheduled refresh.
void RemoteFileTreeView::setShowsHiddenFiles(bool shows)
{
    if (m_showsHiddenFiles == shows)
        return;
    m_showsHiddenFiles = shows;
    m_defaults->setBool(showsHiddenFilesKey, shows);
    scheduleRefresh();
}

void RemoteFileTreeView::refreshHeader()
{
    const RemoteSessionState& remote = *m_remote;
    const auto root = remote.treeRoot();
    m_hostLabel->setText(hostName());
    m_rootLabel->setVisible(root.has_value());
    if (root) {
        const auto identity = remote.identity();
        // The label may shorten the path with the help of the identity, so the tooltip carries the
        // full one.
        m_rootLabel->setText(identity ? identity->abbreviatedPath(*root) : *root);
        m_rootLabel->setToolTip(ChromeLabel::displayedText(*root));
    }
    // The header's buttons act on the remote shell, so they appear only while the integration is
    // active. A paused tree stays visible but loses them.
    const bool active = remote.integration().kind == RemoteIntegrationStatus::Kind::active;
    const auto workingDirectory = remote.workingDirectory();
    // There is no folder above "/", so the up button is hidden there.
    m_upButton->setVisible(active && root && *root != QLatin1String("/"));
    // Offered only when it would lead somewhere else: with root /srv and working directory
    // /srv/app it shows, with both at /srv it does not. It also shows when there is no root yet.
    m_locationButton->setVisible(active && workingDirectory && (!root || *root != *workingDirectory));
    m_refreshButton->setVisible(active);
    m_optionsButton->setVisible(active);
    {
        // Copies the field into the check mark without sending toggled, which would call
        // setShowsHiddenFiles from inside the refresh.
        const QSignalBlocker blocker(m_hiddenFilesAction);
        m_hiddenFilesAction->setChecked(m_showsHiddenFiles);
    }
    const auto connection = remote.connection();
    // Menus read a single ampersand as the mark of a shortcut letter, so it is doubled: a host
    // named R&D is set as R&&D and shown as R&D.
    m_turnOffAction->setText(QStringLiteral("Turn Off File Browser for ")
                             + (connection ? ChromeLabel::displayedText(connection->displayName).replace(QLatin1Char('&'), QStringLiteral("&&"))
                                           : QStringLiteral("This Host")));
}

// The line is always a child of m_status, but `into` decides which layout holds it, so that the
// unresponsive notice can place its text beside a button.
void RemoteFileTreeView::addStatusLine(const QString& text, bool showsProgress, QVBoxLayout* into)
{
    auto* line = new QWidget(m_status);
    line->setObjectName(QStringLiteral("remote-status-line"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (showsProgress) {
        auto* busy = new QProgressBar(line);
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(24, 4);
        row->addWidget(busy, 0, Qt::AlignVCenter);
    }
    auto* label = new ChromeLabel(pixelFont(font(), std::max<qreal>(m_fontSize - 2, 10)), &ChromePalette::secondaryText, 3, line);
    label->setObjectName(QStringLiteral("remote-status-text"));
    label->setText(text);
    row->addWidget(label, 1);
    into->addWidget(line);
    // A child made after its parent was shown starts hidden, so new widgets are shown explicitly
    // here and in the other sections.
    line->setVisible(true);
}

void RemoteFileTreeView::refreshStatus()
{
    clearLayout(m_statusLayout);
    const RemoteSessionState& remote = *m_remote;
    const RemoteIntegrationStatus status = remote.integration();
    const qreal smallSize = std::max<qreal>(m_fontSize - 3, 9);
    switch (status.kind) {
    case RemoteIntegrationStatus::Kind::paused:
        addStatusLine(QStringLiteral("Paused while ") + status.text + QStringLiteral(" runs"), false, m_statusLayout);
        break;
    case RemoteIntegrationStatus::Kind::unavailable:
        addStatusLine(status.text, false, m_statusLayout);
        // The button appears only when the status allows another try; otherwise the text stands
        // alone.
        if (status.canRetry) {
            auto* enable = new CapsuleButton(QStringLiteral("Enable File Browser"), smallSize, QMargins(8, 3, 8, 3), m_status);
            enable->setObjectName(QStringLiteral("remote-enable-file-browser"));
            enable->setToolTip(QStringLiteral("Sets up the file browser at the next empty prompt"));
            connect(enable, &QAbstractButton::clicked, this, [this] {
                RemoteSessionCoordinator* c = coordinator();
                const auto description = c ? c->launchDescription() : std::nullopt;
                if (!description)
                    return;
                SSHPreferences* preferences = c->environment().preferences;
                (preferences ? *preferences : SSHPreferences::shared()).setIntegration(true, description->displayName);
                // The preference is switched on before the channel is asked to install, so the
                // host is already enabled when the setup starts. With no channel, just the
                // preference changes.
                if (RemoteShellChannel* channel = c->channel())
                    channel->installNow();
            });
            m_statusLayout->addWidget(enable, 0, Qt::AlignLeft);
            enable->setVisible(true);
        }
        break;
    case RemoteIntegrationStatus::Kind::off:
        addStatusLine(status.text, false, m_statusLayout);
        break;
    case RemoteIntegrationStatus::Kind::connecting:
        // Both texts belong to the connecting state. The first is used when the state reports that
        // it waits for the user's prompt to become empty.
        addStatusLine(remote.isWaitingForPrompt() ? QStringLiteral("Waiting for an empty prompt…")
                                                  : QStringLiteral("Waiting for the remote prompt…"),
                      true, m_statusLayout);
        break;
    case RemoteIntegrationStatus::Kind::installing:
        addStatusLine(QStringLiteral("Setting up the file browser…"), true, m_statusLayout);
        break;
    case RemoteIntegrationStatus::Kind::active:
        // An active integration normally adds no line; it does so only while it is held up by a
        // command line in use.
        if (remote.isWaitingForPrompt())
            addStatusLine(QStringLiteral("Waiting for the prompt. Finish or clear the command line."), false, m_statusLayout);
        break;
    }
    // Independent of the status kind, so this notice can stand below any of the lines above.
    if (remote.isUnresponsive()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* holder = new QVBoxLayout;
        holder->setContentsMargins(0, 0, 0, 0);
        addStatusLine(hostName() + QStringLiteral(" isn't responding."), false, holder);
        row->addLayout(holder, 1);
        auto* disconnect = smallPushButton(QStringLiteral("Disconnect"), QStringLiteral("remote-disconnect"), smallSize, m_status);
        connect(disconnect, &QAbstractButton::clicked, this, [this] {
            if (RemoteSessionCoordinator* c = coordinator())
                c->disconnect();
        });
        row->addWidget(disconnect);
        m_statusLayout->addLayout(row);
        disconnect->setVisible(true);
    }
    // With no line added, the whole strip is hidden, so it takes no space or spacing in the
    // column.
    m_status->setVisible(m_statusLayout->count() > 0);
}

// A paused integration keeps its tree on screen, where refreshTree dims it. A true result also
// promises that m_remote and its root exist, and handleDrop and refreshTree rely on that.
bool RemoteFileTreeView::showsTree() const
{
    if (!m_remote || !m_remote->treeRoot())
        return false;
    const auto kind = m_remote->integration().kind;
    return kind == RemoteIntegrationStatus::Kind::active || kind == RemoteIntegrationStatus::Kind::paused;
}

qreal RemoteFileTreeView::treeOpacity() const
{
    const auto* effect = static_cast<QGraphicsOpacityEffect*>(m_tree->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Builds the values and callbacks shared by the rows of one tree. The names are a snapshot,
// renewed because refreshTree makes a new context each time. The callbacks capture guarded
// pointers and the session's ID instead of `this`, since rows and open menus hold copies that may
// outlive the view.
RemoteFileTreeRow::Context RemoteFileTreeView::context() const
{
    RemoteFileTreeRow::Context context;
    context.remote = m_remote;
    context.sidebarFontSize = m_fontSize;
    context.showsHiddenFiles = m_showsHiddenFiles;
    context.hostName = hostName();
    context.scpHost = scpHost();
    // Downloads never ask where to save here: they go to the download folder under a free name.
    context.downloadAsksForDestination = false;

    const QPointer<SessionStore> store = m_store;
    const QPointer<RemoteSessionState> remote = m_remote;
    const QUuid id = m_sessionID;
    // Runs the action only while both the store and the session's coordinator exist; otherwise the
    // click has no effect.
    const auto withCoordinator = [store, id](const std::function<void(RemoteSessionCoordinator&)>& action) {
        if (store) {
            if (RemoteSessionCoordinator* c = store->remoteCoordinator(id))
                action(*c);
        }
    };
    context.onToggle = [withCoordinator](const RemoteFileEntry& entry) {
        withCoordinator([&](RemoteSessionCoordinator& c) { c.toggleExpansion(entry); });
    };
    // The callbacks start uploads, which change the view, while this method is const; the guarded
    // pointer becomes null when the view is destroyed.
    const QPointer<RemoteFileTreeView> mutableSelf(const_cast<RemoteFileTreeView*>(this));
    context.onOpen = [store, id, mutableSelf](const RemoteFileEntry& entry) {
        if (!store || !mutableSelf)
            return;
        // A cd runs only at an idle remote prompt; anywhere else it would land in a running
        // program or behind a half-typed line.
        if (!mutableSelf->remotePromptIsIdle()) {
            QApplication::beep();
            return;
        }
        // The two hyphens end cd's options, so a path that begins with a hyphen is still taken as
        // a folder. Quoting keeps spaces and special characters in one word, and pressesReturn
        // runs the line. A refused send only beeps.
        if (!store->sendText(QStringLiteral("cd -- ") + ShellWords::quoted(entry.path), id, {.before = {}, .pressesReturn = true}))
            QApplication::beep();
    };
    // No return is pressed and no idle prompt is needed, because the path is meant to be added to
    // whatever the user is typing.
    context.onInsertPath = [store, id](const RemoteFileEntry& entry) {
        if (store && !store->sendText(ShellWords::quoted(entry.path), id))
            QApplication::beep();
    };
    context.onDownload = [withCoordinator](const RemoteFileEntry& entry) {
        withCoordinator([&](RemoteSessionCoordinator& c) { c.download(entry); });
    };
    context.onEdit = [withCoordinator](const RemoteFileEntry& entry) {
        withCoordinator([&](RemoteSessionCoordinator& c) { c.editLocally(entry); });
    };
    context.onShowAsRoot = [store, id, remote](const RemoteFileEntry& entry) {
        if (!remote)
            return;
        // The root is set before the listing is asked for. A folder that was listed earlier is
        // shown from the stored listing, without a new request.
        remote->setTreeRoot(entry.path);
        if (remote->listings().contains(entry.path) || !store)
            return;
        if (RemoteSessionCoordinator* c = store->remoteCoordinator(id); c && c->channel())
            c->channel()->requestListing(entry.path);
    };
    // Asks for a listing even when one is stored, unlike onShowAsRoot, because the user wants
    // fresh contents.
    context.onRefresh = [store, id](const RemoteFileEntry& entry) {
        if (!store)
            return;
        if (RemoteSessionCoordinator* c = store->remoteCoordinator(id); c && c->channel())
            c->channel()->requestListing(entry.path);
    };
    context.onUpload = [mutableSelf](const QList<QUrl>& urls, const QString& folder) {
        if (mutableSelf)
            mutableSelf->requestUpload(urls, folder);
    };
    context.onChooseUpload = [mutableSelf](const RemoteFileEntry& entry) {
        if (mutableSelf)
            mutableSelf->chooseFilesToUpload(entry.path);
    };
    return context;
}

// A set requestsListing replaces the channel completely. Otherwise the request is made only on an
// active channel and is dropped silently in other cases; requestUpload finds that out by looking
// at loadingPaths afterwards.
void RemoteFileTreeView::listFolder(const QString& directory)
{
    if (requestsListing) {
        requestsListing(directory);
        return;
    }
    RemoteSessionCoordinator* c = coordinator();
    RemoteShellChannel* channel = c ? c->channel() : nullptr;
    if (channel && channel->phase() == RemoteShellChannel::Phase::active)
        channel->requestListing(directory);
}

// A set isAtIdleRemotePrompt gives the answer by itself. Without a channel the result is false, so
// onOpen beeps instead of sending a cd.
bool RemoteFileTreeView::remotePromptIsIdle() const
{
    if (isAtIdleRemotePrompt)
        return isAtIdleRemotePrompt();
    RemoteSessionCoordinator* c = coordinator();
    RemoteShellChannel* channel = c ? c->channel() : nullptr;
    return channel && channel->isAtIdlePrompt();
}

QList<RemoteFileEntry> RemoteFileTreeView::visible(const QList<RemoteFileEntry>& entries, const QString& parent) const
{
    QList<RemoteFileEntry> shown;
    for (const RemoteFileEntry& entry : entries) {
        if (!m_showsHiddenFiles && entry.name.startsWith(QLatin1Char('.')))
            continue;
        // Entries without a path, or with the path of the folder itself, are left out. The latter
        // would make appendRows list an expanded folder inside itself.
        if (entry.path.isEmpty() || entry.path == parent)
            continue;
        shown.append(entry);
    }
    return shown;
}

// Empty when the listing gives no total. A listing that holds 500 entries of 1200 gives "Showing
// 500 of 1200 items"; the first number counts the stored entries, including those hidden by the
// dot file setting.
QString RemoteFileTreeView::truncationNote(const RemoteDirectoryListing& listing)
{
    if (!listing.totalCount)
        return {};
    return QStringLiteral("Showing %1 of %2 items").arg(listing.entries.size()).arg(*listing.totalCount);
}

void RemoteFileTreeView::addTreeText(const QString& text, ChromeLabel::ColorRole color, qreal size, int indent,
                                     const QString& name)
{
    auto* label = new ChromeLabel(pixelFont(font(), size), color, 3, m_tree);
    label->setObjectName(name);
    label->setText(text);
    label->setContentsMargins(indent, 0, 0, 0);
    m_treeLayout->addWidget(label);
    label->setVisible(true);
}

void RemoteFileTreeView::refreshTree()
{
    clearLayout(m_treeLayout);
    const bool shown = showsTree();
    m_tree->setVisible(shown);
    // Set before the early return, so the opacity matches the status even while the tree is
    // hidden.
    static_cast<QGraphicsOpacityEffect*>(m_tree->graphicsEffect())
        ->setOpacity(m_remote->integration().kind == RemoteIntegrationStatus::Kind::paused ? 0.55 : 1.0);
    if (!shown)
        return;
    const QString root = *m_remote->treeRoot();
    const qreal textSize = std::max<qreal>(m_fontSize - 2, 10);
    // A failure is tested before the listing, so an older listing of the same root is not shown
    // under a failed refresh.
    if (const auto failure = m_remote->listingFailures().constFind(root); failure != m_remote->listingFailures().constEnd()) {
        addTreeText(failure->failureDescription(), &ChromePalette::warning, textSize, 0, QStringLiteral("remote-tree-failure"));
        return;
    }
    if (!m_remote->listings().contains(root)) {
        // A root that nobody has listed yet (the shell reported a new folder) is listed now;
        // the channel ignores a listing that is already queued.
        if (!m_remote->loadingPaths().contains(root)) {
            // The request needs an active channel. A paused tree without a listing shows the busy
            // bar, and a later refresh asks once the integration is active again.
            if (RemoteSessionCoordinator* c = coordinator(); c && c->channel()
                && c->channel()->phase() == RemoteShellChannel::Phase::active)
                c->channel()->requestListing(root);
        }
        auto* busy = new QProgressBar(m_tree);
        busy->setObjectName(QStringLiteral("remote-tree-loading"));
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(40, 4);
        m_treeLayout->addWidget(busy);
        busy->setVisible(true);
        return;
    }
    const RemoteDirectoryListing listing = m_remote->listings().value(root);
    // Tested after filtering: a folder that holds only dot files counts as empty while hidden
    // files are off. appendRows then adds no rows, and the text stands alone.
    if (visible(listing.entries, root).isEmpty())
        addTreeText(QStringLiteral("Empty folder"), &ChromePalette::tertiaryText, textSize, 0, QStringLiteral("remote-tree-empty"));
    // One context is made here and passed down the recursion, so the names and callbacks are the
    // same for the whole tree.
    appendRows(root, 0, context());
    if (const QString note = truncationNote(listing); !note.isEmpty())
        addTreeText(note, &ChromePalette::tertiaryText, std::max<qreal>(m_fontSize - 3, 9), 0, QStringLiteral("remote-tree-note"));
}

// Adds the rows depth first to one flat layout: a folder's row, then its children, then the next
// sibling. Only the level passed to each row makes the nesting visible. An expanded folder ends in
// one of three ways: a failure text, a busy bar, or its children.
void RemoteFileTreeView::appendRows(const QString& folder, int level, const RemoteFileTreeRow::Context& context)
{
    const RemoteSessionState& remote = *m_remote;
    const qreal smallSize = std::max<qreal>(m_fontSize - 3, 9);
    for (const RemoteFileEntry& entry : visible(remote.listings().value(folder).entries, folder)) {
        auto* row = new RemoteFileTreeRow(entry, level, context, m_tree);
        m_treeLayout->addWidget(row);
        row->setVisible(true);
        // At level 31 an expanded folder still lists children at level 32; at level 32 the loop
        // goes on to the next entry.
        if (!row->isExpanded() || level > deepestLevelWithChildren)
            continue;
        // Puts the text under the icons of child folders at the default font size. Below a level 0
        // folder it is 12 + 22 = 34, which equals the child's margin of 18, its chevron of 10 and
        // the spacing of 6.
        const int textIndent = (level + 1) * 12 + 22;
        if (const auto failure = remote.listingFailures().constFind(entry.path); failure != remote.listingFailures().constEnd()) {
            addTreeText(failure->failureDescription(), &ChromePalette::warning, smallSize, textIndent,
                        QStringLiteral("remote-tree-failure"));
            continue;
        }
        // Shows that the contents are still to come. Unlike refreshTree for the root, this branch
        // sends no request of its own.
        if (!remote.listings().contains(entry.path)) {
            auto* holder = new QWidget(m_tree);
            holder->setObjectName(QStringLiteral("remote-tree-loading"));
            auto* line = new QHBoxLayout(holder);
            // The busy bar starts where a child's chevron would be plus a small inset: below level
            // 0 it begins at 22, against the child's margin of 18.
            line->setContentsMargins((level + 1) * 12 + 10, 2, 0, 2);
            auto* busy = new QProgressBar(holder);
            busy->setRange(0, 0);
            busy->setTextVisible(false);
            busy->setFixedSize(40, 4);
            line->addWidget(busy);
            line->addStretch(1);
            m_treeLayout->addWidget(holder);
            holder->setVisible(true);
            continue;
        }
        const RemoteDirectoryListing listing = remote.listings().value(entry.path);
        if (visible(listing.entries, entry.path).isEmpty())
            addTreeText(QStringLiteral("Empty folder"), &ChromePalette::tertiaryText, smallSize, textIndent,
                        QStringLiteral("remote-tree-empty"));
        appendRows(entry.path, level + 1, context);
        if (const QString note = truncationNote(listing); !note.isEmpty())
            addTreeText(note, &ChromePalette::tertiaryText, smallSize, textIndent, QStringLiteral("remote-tree-note"));
    }
}

// Rebuilds the list of local copies that differ from their remote files, and remembers which paths
// it showed so that a new one can be told from an old one.
void RemoteFileTreeView::refreshEditedFiles()
{
    clearLayout(m_editedLayout);
    const QList<RemoteEditedFile> files = m_remote->editedFiles();
    m_edited->setVisible(!files.isEmpty());
    const qreal textSize = std::max<qreal>(m_fontSize - 2, 10);
    const qreal smallSize = std::max<qreal>(m_fontSize - 3, 9);
    QSet<QString> shown;
    for (const RemoteEditedFile& file : files) {
        shown.insert(file.remotePath);
        auto* line = new QWidget(m_edited);
        line->setObjectName(QStringLiteral("remote-edited-file"));
        auto* column = new QVBoxLayout(line);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        // The name has a line of its own (two when it needs them), the buttons the line below:
        // beside them there is room for a few letters of it only.
        auto* name = new ChromeLabel(pixelFont(font(), textSize), &ChromePalette::primaryText, 2, line);
        name->setObjectName(QStringLiteral("remote-edited-name"));
        name->setElideMode(Qt::ElideMiddle);
        // The label shows the last part of the path only, such as "hosts changed" for /etc/hosts;
        // the tooltip tells apart files of the same name.
        name->setText(RemoteTransferRow::lastPathComponent(file.remotePath) + QStringLiteral(" changed"));
        name->setToolTip(ChromeLabel::displayedText(file.remotePath));
        column->addWidget(name);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addStretch(1);
        auto* upload = smallPushButton(QStringLiteral("Upload"), QStringLiteral("remote-edited-upload"), smallSize, line);
        upload->setToolTip(QStringLiteral("Write the local copy back to ") + ChromeLabel::displayedText(file.remotePath));
        // The file is captured by value, because the list being read ends with this method while
        // the button lives on.
        connect(upload, &QAbstractButton::clicked, this, [this, file] {
            if (RemoteSessionCoordinator* c = coordinator())
                c->saveBack(file);
        });
        row->addWidget(upload);
        auto* discard = smallPushButton(QStringLiteral("Discard"), QStringLiteral("remote-edited-discard"), smallSize, line);
        connect(discard, &QAbstractButton::clicked, this, [this, file] {
            if (RemoteSessionCoordinator* c = coordinator())
                c->discardEdit(file);
        });
        row->addWidget(discard);
        column->addLayout(row);
        m_editedLayout->addWidget(line);
        line->setVisible(true);
    }
    // A copy reported anew is brought into view: below a long listing it would lie under the
    // fold of the sidebar, behind the Activity panel.
    const bool anew = !(shown - m_shownEditedPaths).isEmpty();
    m_shownEditedPaths = shown;
    if (anew)
        bringIntoView(m_edited);
}

void RemoteFileTreeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The stored target is cleared before the call, so one request scrolls once. If the widget is
    // still hidden when the timer runs, bringIntoView stores it again.
    if (m_bringIntoViewOnShow)
        bringIntoView(std::exchange(m_bringIntoViewOnShow, nullptr));
}

void RemoteFileTreeView::bringIntoView(QWidget* widget)
{
    // After the layout has placed the new widgets.
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(widget)] {
        // The guarded pointer covers a widget destroyed between the request and the timer.
        if (!target)
            return;
        // A hidden widget has no useful position to scroll to, so the request is kept for the next
        // showEvent.
        if (!target->isVisible()) {
            m_bringIntoViewOnShow = target;
            return;
        }
        // Layouts shown a moment ago may not have placed their widgets yet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Looks for the nearest scroll area around the view and stops there; without one, nothing
        // scrolls. The target is tested again because handling the posted events may have
        // destroyed it.
        for (QWidget* ancestor = parentWidget(); ancestor && target; ancestor = ancestor->parentWidget()) {
            auto* area = qobject_cast<QScrollArea*>(ancestor);
            if (!area)
                continue;
            // Brings the content's geometry up to date first, since the scroll position is worked
            // out from it.
            if (QWidget* content = area->widget(); content && content->layout())
                content->layout()->activate();
            // Keeps 8 pixels free above or below the target and none at the sides.
            area->ensureWidgetVisible(target, 0, 8);
            return;
        }
    });
}

void RemoteFileTreeView::refreshTransfers()
{
    clearLayout(m_transfersLayout);
    const QList<RemoteTransfer> transfers = m_remote->transfers();
    m_transfers->setVisible(!transfers.isEmpty());
    // Shows the end of the list: with 8 transfers the indices run from 3 to 7. With 3 the start
    // would be -2, which the signed type can hold and max raises to 0.
    for (qsizetype i = std::max<qsizetype>(0, transfers.size() - shownTransfers); i < transfers.size(); ++i) {
        // The callbacks keep the transfer's ID, not its index, because the list can change while
        // the row is on screen.
        const QString id = transfers[i].id;
        auto* row = new RemoteTransferRow(transfers[i], m_fontSize, m_transfers);
        row->onCancel = [this, id] {
            if (RemoteSessionCoordinator* c = coordinator())
                c->cancelTransfer(id);
        };
        row->onDismiss = [this, id] {
            if (RemoteSessionCoordinator* c = coordinator())
                c->dismissTransfer(id);
        };
        m_transfersLayout->addWidget(row);
        row->setVisible(true);
    }
}

// Both drops and the file dialog end here. URLs that are not local files are left out, and if none
// remain the request ends silently.
void RemoteFileTreeView::requestUpload(const QList<QUrl>& urls, const QString& directory)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    if (paths.isEmpty())
        return;
    PendingUpload request{QUuid::createUuid(), paths, directory, {}};
    // A folder that was never listed is listed first, so that the question about files it
    // already holds is asked with what it really holds.
    if (m_remote && !m_remote->listings().contains(directory) && !m_remote->listingFailures().contains(directory)) {
        // Stored before the listing is asked for, so a refresh caused by the answer already finds
        // the waiting upload. refreshNow passes it on through resumeAwaitingUpload.
        m_awaitingListing = request;
        listFolder(directory);
        if (m_remote && m_remote->loadingPaths().contains(directory))
            return;
        // No listing was queued: go on with what is known.
        m_awaitingListing.reset();
    }
    checkConflicts(request);
}

// Called by each full refresh, and does nothing while the folder is still loading. It goes on
// whether the listing succeeded or failed, so a failure does not leave the upload waiting forever.
void RemoteFileTreeView::resumeAwaitingUpload()
{
    if (!m_awaitingListing || !m_remote || m_remote->loadingPaths().contains(m_awaitingListing->directory))
        return;
    const PendingUpload request = *m_awaitingListing;
    // Cleared before the check, so a refresh that runs meanwhile cannot start the same upload
    // twice.
    m_awaitingListing.reset();
    checkConflicts(request);
}

// Compares the file names of the local paths with the names in the folder's stored listing. With
// a.txt and b.txt to upload and b.txt listed, the conflict is b.txt, and both files wait for the
// answer. Without a stored listing there are no names to compare, and the upload goes straight on.
void RemoteFileTreeView::checkConflicts(const PendingUpload& request)
{
    QSet<QString> names;
    if (m_remote) {
        // Uses the stored entries, not the filtered ones, so a hidden dot file also counts as a
        // conflict.
        for (const RemoteFileEntry& entry : m_remote->listings().value(request.directory).entries)
            names.insert(entry.name);
    }
    PendingUpload pending = request;
    for (const QString& path : request.localPaths) {
        const QString name = QFileInfo(path).fileName();
        if (names.contains(name))
            pending.conflicts.append(name);
    }
    if (!pending.conflicts.isEmpty()) {
        m_pendingReplacement = pending;
        presentAlerts();
        return;
    }
    upload(pending.localPaths, pending.directory);
}

void RemoteFileTreeView::upload(const QStringList& localPaths, const QString& directory)
{
    if (!m_store)
        return;
    // The store returns a line for each file it did not take. An empty list means there is nothing
    // to report, and no alert appears.
    const QStringList skipped = m_store->requestRemoteUpload(localPaths, directory, m_sessionID);
    if (!skipped.isEmpty()) {
        m_skippedUploads = skipped;
        presentAlerts();
    }
}

// Names the file when there is one conflict and gives the count for more. Callers pass at least
// one.
QString RemoteFileTreeView::replaceTitle(const QStringList& conflicts)
{
    if (conflicts.size() == 1)
        return QStringLiteral("Replace “") + ChromeLabel::displayedText(conflicts.first()) + QStringLiteral("”?");
    return QStringLiteral("Replace %1 files?").arg(conflicts.size());
}

// One answer can arrive twice, from the button and from the dialog's rejection. The first call
// takes the pending upload, and a second finds none and returns.
void RemoteFileTreeView::answerReplacement(bool replace)
{
    if (!m_pendingReplacement)
        return;
    const PendingUpload pending = *m_pendingReplacement;
    m_pendingReplacement.reset();
    if (m_alert) {
        // The signals are cut before closing, because close would otherwise report a rejection
        // back to this view.
        m_alert->disconnect(this);
        m_alert->close();
        m_alert->deleteLater();
    }
    // The old alert is gone by now and the pending upload is cleared, so upload can present an
    // alert for skipped files. A refusal drops the whole request, including files without a
    // conflict.
    if (replace)
        upload(pending.localPaths, pending.directory);
}

void RemoteFileTreeView::dismissSkippedUploads()
{
    if (m_skippedUploads.isEmpty())
        return;
    // Cleared before the alert is closed, so a repeated call returns at the check above.
    m_skippedUploads.clear();
    if (m_alert) {
        m_alert->disconnect(this);
        m_alert->close();
        m_alert->deleteLater();
    }
}

// Shows one alert at a time: the one on screen is closed without an answer, then a new one is made
// from the stored state. A pending replacement comes before the report on skipped files.
void RemoteFileTreeView::presentAlerts()
{
    if (m_alert) {
        m_alert->disconnect(this);
        m_alert->close();
        m_alert->deleteLater();
    }
    if (m_pendingReplacement) {
        auto* box = new QMessageBox(QMessageBox::Warning, replaceTitle(m_pendingReplacement->conflicts),
                                    QStringLiteral("A file with that name already exists in ")
                                        + ChromeLabel::displayedText(m_pendingReplacement->directory) + QStringLiteral(" on ")
                                        + ChromeLabel::displayedText(hostName())
                                        + QStringLiteral(". Replacing it keeps its owner and permissions."),
                                    QMessageBox::NoButton, this);
        box->setObjectName(QStringLiteral("remote-replace-alert"));
        // File, folder and host names go into these texts. Plain text keeps a name such as
        // <b>x</b> from being drawn as markup.
        box->setTextFormat(Qt::PlainText);
        box->setText(box->windowTitle());
        box->setInformativeText(QStringLiteral("A file with that name already exists in ")
                                + ChromeLabel::displayedText(m_pendingReplacement->directory) + QStringLiteral(" on ")
                                + ChromeLabel::displayedText(hostName())
                                + QStringLiteral(". Replacing it keeps its owner and permissions."));
        QPushButton* replace = box->addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
        replace->setObjectName(QStringLiteral("remote-replace-confirm"));
        box->addButton(QMessageBox::Cancel)->setObjectName(QStringLiteral("remote-replace-cancel"));
        // Only the Replace button counts as consent; any other button means no.
        connect(box, &QMessageBox::buttonClicked, this, [this, replace](QAbstractButton* button) {
            answerReplacement(button == replace);
        });
        // Covers Escape and closing the dialog without a button.
        connect(box, &QDialog::rejected, this, [this] { answerReplacement(false); });
        m_alert = box;
        // open returns at once and blocks only the parent window, so the answer comes later
        // through the connections above.
        box->open();
        return;
    }
    if (!m_skippedUploads.isEmpty()) {
        QStringList lines;
        for (const QString& line : m_skippedUploads)
            lines.append(ChromeLabel::displayedText(line));
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Some files weren't uploaded"),
                                    QStringLiteral("Some files weren't uploaded"), QMessageBox::NoButton, this);
        box->setObjectName(QStringLiteral("remote-skipped-alert"));
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(lines.join(QLatin1Char('\n')));
        // With the reject role, Escape closes the box too, and finished then clears the list
        // whichever way it was closed.
        box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        connect(box, &QDialog::finished, this, [this] { dismissSkippedUploads(); });
        m_alert = box;
        box->open();
    }
}

void RemoteFileTreeView::chooseFilesToUpload(const QString& directory)
{
    QStringList chosen;
    // A set chooseFiles stands in for the dialog and returns the paths itself.
    if (chooseFiles) {
        chosen = chooseFiles(directory);
    } else {
        QFileDialog dialog(window(), QStringLiteral("Upload to ") + ChromeLabel::displayedText(directory)
                                         + QStringLiteral(" on ") + ChromeLabel::displayedText(hostName()));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Upload"));
        // exec waits in its own event loop; a cancelled dialog ends here with nothing uploaded.
        if (dialog.exec() != QDialog::Accepted)
            return;
        chosen = dialog.selectedFiles();
    }
    // The paths become URLs so that the choice takes the same way as a drop, including the
    // question about existing files.
    QList<QUrl> urls;
    for (const QString& path : chosen)
        urls.append(QUrl::fromLocalFile(path));
    requestUpload(urls, directory);
}

// Reads the layout and not the child widgets of m_tree, because rows removed by a refresh remain
// children until they are deleted. The order is the one on screen, and texts and busy bars are
// passed over.
QList<RemoteFileTreeRow*> RemoteFileTreeView::rows() const
{
    QList<RemoteFileTreeRow*> result;
    for (int i = 0; i < m_treeLayout->count(); ++i) {
        if (auto* row = qobject_cast<RemoteFileTreeRow*>(m_treeLayout->itemAt(i)->widget()))
            result.append(row);
    }
    return result;
}

// Returns the first row with exactly this path. The pointer is good only until the next refresh
// replaces the rows.
RemoteFileTreeRow* RemoteFileTreeView::row(const QString& remotePath) const
{
    for (RemoteFileTreeRow* row : rows()) {
        if (row->entry().path == remotePath)
            return row;
    }
    return nullptr;
}

// Reads the layout for the same reason as rows, so only the transfers now shown are returned,
// oldest position first.
QList<RemoteTransferRow*> RemoteFileTreeView::transferRows() const
{
    QList<RemoteTransferRow*> result;
    for (int i = 0; i < m_transfersLayout->count(); ++i) {
        if (auto* row = qobject_cast<RemoteTransferRow*>(m_transfersLayout->itemAt(i)->widget()))
            result.append(row);
    }
    return result;
}

QStringList RemoteFileTreeView::statusTexts() const
{
    QStringList texts;
    for (const ChromeLabel* label : m_status->findChildren<ChromeLabel*>(QStringLiteral("remote-status-text"))) {
        // Tests visibility relative to m_status, so the result is right even while the sidebar is
        // off screen. Lines that clearLayout has hidden and that wait for deletion are left out.
        if (label->isVisibleTo(m_status))
            texts.append(label->text());
    }
    return texts;
}

// Finds a control by the object name set in buildHeader; an unknown name gives null.
QWidget* RemoteFileTreeView::headerControl(const QString& objectName) const
{
    return m_header->findChild<QWidget*>(objectName);
}

// Reached when the pointer is not over a folder row, since those accept drops themselves.
void RemoteFileTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    if (showsTree() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

bool RemoteFileTreeView::handleDrop(const QMimeData* data)
{
    if (!showsTree() || !data || !data->hasUrls())
        return false;
    // showsTree has made sure that the remote state and its root exist, so both are used here
    // without a check.
    requestUpload(data->urls(), *m_remote->treeRoot());
    return true;
}

void RemoteFileTreeView::dropEvent(QDropEvent* event)
{
    if (handleDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}
