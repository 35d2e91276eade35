#include "Views/Sidebar/SessionRowView.h"

#include "Models/RemoteSessionState.h"
#include "Models/TerminalSession.h"
#include "Services/AccessibilityPreferences.h"
#include "Services/SandboxFolderAccess.h"
#include "Services/SessionStore.h"
#include "Views/Chrome/AmbientReflectionView.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromePaletteWatcher.h"
#include "Views/Chrome/ChromeSymbol.h"
#include "Views/Chrome/ChromeText.h"
#include "Views/Chrome/ChromeWidgets.h"
#include "Views/Codebase/SessionCodebaseView.h"
#include "Views/RemoteFiles/RemoteFileTreeView.h"
#include "Views/SessionDisplayText.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr qreal cornerRadius = 10;

// The round activity indicator at the row's leading edge.
class ActivityDot final : public QWidget {
public:
    explicit ActivityDot(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setColor(const QColor& color)
    {
        if (m_color == color)
            return;
        m_color = color;
        update();
    }

    void setDiameter(int diameter)
    {
        setFixedSize(diameter, diameter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

QFont sizedFont(const QFont& base, qreal pixelSize, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

SessionRowView::SessionRowView(TerminalSession* session, SessionStore* store, QWidget* parent,
                               AccessibilityPreferences* accessibility)
    : QWidget(parent)
    , m_session(session)
    , m_store(store)
    , m_remote(store->remoteState(session->id()))
    , m_accessibility(accessibility ? accessibility : &AccessibilityPreferences::shared())
{
    setObjectName(QStringLiteral("sidebar-session-row"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* dot = new ActivityDot(this);
    m_dot = dot;

    m_nameLabel = new ChromeLabel(font(), &ChromePalette::primaryText, 1, this);
    m_nameLabel->setObjectName(QStringLiteral("sidebar-session-name"));
    m_nameLabel->installEventFilter(this);

    m_renameField = new QLineEdit(this);
    m_renameField->setObjectName(QStringLiteral("sidebar-session-rename-field"));
    m_renameField->setFrame(false);
    m_renameField->hide();
    m_renameField->installEventFilter(this);
    connect(m_renameField, &QLineEdit::textEdited, this, [this](const QString& text) { m_renameDraft = text; });
    connect(m_renameField, &QLineEdit::returnPressed, this, &SessionRowView::commitRename);

    m_sshBadge = new CapsuleBadge(QStringLiteral("SSH"), this);
    m_sshBadge->setAccessibleName(QStringLiteral("Connected with SSH"));
    m_exitedBadge = new CapsuleBadge(QStringLiteral("Exited"), this);
    m_exitedBadge->setObjectName(QStringLiteral("sidebar-session-exited-badge"));
    m_lockMark = new QLabel(this);
    m_lockMark->setToolTip(QStringLiteral("Manual name \u2014 auto-rename is paused"));

    m_directoryLabel = new ChromeLabel(font(), &ChromePalette::secondaryText, 1, this);
    m_directoryLabel->setObjectName(QStringLiteral("sidebar-session-directory"));

    m_chevron = new SymbolButton(ChromeSymbol::Name::chevronRight, this);
    m_chevron->setAccessibleName(QStringLiteral("Toggle file tree"));
    connect(m_chevron, &QAbstractButton::clicked, this, [this] {
        if (m_store && m_session)
            m_store->toggleCodebaseExpansion(m_session->id());
    });

    m_closeButton = new SymbolButton(ChromeSymbol::Name::xmark, this);
    m_closeButton->setObjectName(QStringLiteral("sidebar-session-close-button"));
    QSizePolicy keepSpace = m_closeButton->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    m_closeButton->setSizePolicy(keepSpace);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });

    m_treeSlot = new QWidget(this);
    m_treeSlot->setObjectName(QStringLiteral("sidebar-session-tree"));
    m_treeSlot->hide();

    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(4);
    nameLine->setContentsMargins(0, 0, 0, 0);
    nameLine->addWidget(m_nameLabel, 1);
    nameLine->addWidget(m_renameField, 1);
    nameLine->addWidget(m_sshBadge);
    nameLine->addWidget(m_exitedBadge);
    nameLine->addWidget(m_lockMark);

    auto* textColumn = new QVBoxLayout;
    textColumn->setSpacing(2);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->addLayout(nameLine);
    textColumn->addWidget(m_directoryLabel);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_dot, 0, Qt::AlignVCenter);
    header->addLayout(textColumn, 1);
    header->addSpacing(4);
    header->addWidget(m_chevron, 0, Qt::AlignVCenter);
    header->addWidget(m_closeButton, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(6);
    column->setContentsMargins(10, 8, 10, 8);
    column->addLayout(header);
    column->addWidget(m_treeSlot);

    const auto refreshLater = [this] { refresh(); };
    for (const auto signal : {&TerminalSession::nameChanged, &TerminalSession::currentDirectoryChanged,
                              &TerminalSession::activityStateChanged, &TerminalSession::isSSHChanged,
                              &TerminalSession::remoteDisplayNameChanged, &TerminalSession::reconnectOfferChanged,
                              &TerminalSession::nameLockedByUserChanged, &TerminalSession::exitStatusChanged,
                              &TerminalSession::prefersCodebaseExpandedChanged})
        connect(session, signal, this, refreshLater);
    connect(m_remote, &RemoteSessionState::connectionChanged, this, refreshLater);
    connect(m_remote, &RemoteSessionState::workingDirectoryChanged, this, refreshLater);
    connect(store, &SessionStore::selectedSessionIDChanged, this, refreshLater);
    connect(m_accessibility, &AccessibilityPreferences::reduceTransparencyChanged, this, qOverload<>(&QWidget::update));

    applyFonts();
    refresh();
    // The lock mark, the badges, the dot and the row's buttons hold colours of the theme.
    ChromePaletteWatcher::whenChanged(this, [this] {
        applyFonts();
        refresh();
    });
}

SessionRowView::~SessionRowView()
{
    // A row that leaves the list while its name is edited drops the edit.
    m_renameField->removeEventFilter(this);
    m_nameLabel->removeEventFilter(this);
    if (m_isRenaming && m_store)
        m_store->requestTerminalFocus();
}

void SessionRowView::setSidebarFontSize(qreal size)
{
    if (m_fontSize == size)
        return;
    m_fontSize = size;
    applyFonts();
    // The tree panel takes its sizes when it is built.
    if (m_codebasePanel || m_remotePanel) {
        delete m_codebasePanel;
        delete m_remotePanel;
        refresh();
    }
}

void SessionRowView::setAmbientColor(const AmbientTerminalColor& color)
{
    if (m_ambientColor == color)
        return;
    m_ambientColor = color;
    update();
}

void SessionRowView::setAmbientReflectionIntensity(double intensity)
{
    if (m_ambientIntensity == intensity)
        return;
    m_ambientIntensity = intensity;
    update();
}

void SessionRowView::setSelected(bool selected)
{
    if (m_isSelected == selected)
        return;
    m_isSelected = selected;
    refresh();
}

void SessionRowView::setHovered(bool hovered)
{
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    refresh();
}

bool SessionRowView::isCloseButtonShown() const
{
    return m_isHovered || m_isSelected;
}

QColor SessionRowView::activityDotColor() const
{
    const ChromePalette& chrome = ChromePalette::current();
    if (!m_session || m_session->exitStatus())
        return chrome.tertiaryText();
    if (m_session->activityState() == SessionActivityState::Idle)
        return chrome.idleIndicator();
    return chrome.activeIndicator();
}

void SessionRowView::applyFonts()
{
    const qreal fs = m_fontSize;
    const QFont base = font();
    const QFont nameFont = sizedFont(base, fs, QFont::Medium);
    m_nameLabel->setFont(nameFont);
    m_renameField->setFont(nameFont);
    const QFont badgeFont = sizedFont(base, std::max<qreal>(fs - 3, 9), QFont::DemiBold);
    m_sshBadge->setFont(badgeFont);
    m_exitedBadge->setFont(badgeFont);
    m_directoryLabel->setFont(sizedFont(base, std::max<qreal>(fs - 2, 10), QFont::Normal));

    static_cast<ActivityDot*>(m_dot)->setDiameter(qRound(std::max<qreal>(0.6 * fs, 6)));
    const qreal symbolSize = std::max<qreal>(fs - 2, 10);
    m_chevron->setSymbolSize(symbolSize * 0.8);
    m_chevron->setSide(qRound(std::max<qreal>(fs + 8, 18)));
    m_closeButton->setSymbolSize(symbolSize * 0.7);
    m_closeButton->setSide(qRound(symbolSize + 2 * std::max<qreal>(0.4 * fs, 4)));
    const int lockSide = qRound(std::max<qreal>(fs - 3, 9));
    m_lockMark->setPixmap(ChromeSymbol::icon(ChromeSymbol::Name::lock, ChromePalette::current().secondaryText(), lockSide)
                              .pixmap(lockSide, lockSide));
    updateGeometry();
}

void SessionRowView::refresh()
{
    if (!m_session)
        return;
    const ChromePalette& chrome = ChromePalette::current();
    TerminalSession& session = *m_session;

    static_cast<ActivityDot*>(m_dot)->setColor(activityDotColor());
    m_nameLabel->setText(session.name());
    setTextColor(m_renameField, chrome.primaryText());

    m_sshBadge->setVisible(session.isSSH());
    m_sshBadge->setFill(chrome.remoteBadge());
    setTextColor(m_sshBadge, Qt::white);
    m_sshBadge->setToolTip(ChromeText::toolTip(SessionDisplayText::remoteBadgeHelp(session, m_remote)));

    const auto exitStatus = session.exitStatus();
    m_exitedBadge->setVisible(exitStatus.has_value());
    m_exitedBadge->setFill(chrome.subtleFill());
    setTextColor(m_exitedBadge, chrome.secondaryText());
    m_exitedBadge->setToolTip(exitStatus ? ChromeText::toolTip(exitStatus->summary()) : QString());

    m_lockMark->setVisible(session.nameLockedByUser());

    m_directoryLabel->setText(SessionDisplayText::directory(session, m_remote, SandboxFolderAccess::effectiveHomeDirectory()));

    const bool treeVisible = m_store && m_store->isCodebaseVisible(session);
    m_chevron->setSymbolColor(chrome.secondaryText());
    m_chevron->setRotation(treeVisible ? 90 : 0);
    syncCodebasePanel(treeVisible && !session.isSSH());
    syncRemotePanel(treeVisible && session.isSSH());
    m_treeSlot->setVisible(treeVisible && m_treeSlot->layout());

    m_closeButton->setSymbolColor(chrome.secondaryText());
    m_closeButton->setCircleFill(chrome.subtleFill());
    m_closeButton->setAccessibleName(QStringLiteral("Close ") + session.name());
    m_closeButton->setVisible(isCloseButtonShown());
    update();
}

void SessionRowView::syncCodebasePanel(bool shown)
{
    if (shown == bool(m_codebasePanel))
        return;
    if (!shown) {
        delete m_codebasePanel;
        return;
    }
    ensureTreeSlotLayout();
    m_codebasePanel = new SessionCodebaseView(m_session, m_store, m_fontSize, m_treeSlot);
    m_treeSlot->layout()->addWidget(m_codebasePanel);
}

void SessionRowView::ensureTreeSlotLayout()
{
    if (!m_treeSlot->layout()) {
        auto* slotLayout = new QVBoxLayout(m_treeSlot);
        slotLayout->setContentsMargins(18, 0, 4, 4);
    }
}

void SessionRowView::syncRemotePanel(bool shown)
{
    if (shown == bool(m_remotePanel))
        return;
    if (!shown) {
        delete m_remotePanel;
        return;
    }
    ensureTreeSlotLayout();
    m_remotePanel = new RemoteFileTreeView(m_session, m_store, m_fontSize, m_treeSlot);
    m_treeSlot->layout()->addWidget(m_remotePanel);
}

void SessionRowView::beginRename()
{
    if (!m_session)
        return;
    m_renameDraft = m_session->name();
    m_isRenaming = true;
    m_renameField->setText(m_renameDraft);
    m_nameLabel->hide();
    m_renameField->show();
    m_renameField->selectAll();
    m_renameField->setFocus(Qt::OtherFocusReason);
}

void SessionRowView::commitRename()
{
    if (!m_isRenaming)
        return;
    const QString trimmed = m_renameDraft.trimmed();
    if (m_store && m_session && !trimmed.isEmpty() && trimmed != m_session->name()) {
        const QUuid id = m_session->id();
        m_store->renameSession(id, trimmed);
        m_store->setNameLock(id, true);
    }
    endRename();
}

void SessionRowView::cancelRename()
{
    if (!m_isRenaming)
        return;
    endRename();
}

void SessionRowView::endRename()
{
    m_isRenaming = false;
    m_renameField->hide();
    m_nameLabel->show();
    if (m_store)
        m_store->requestTerminalFocus();
}

QMenu* SessionRowView::makeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    if (!m_session || !m_store)
        return menu;
    const QUuid id = m_session->id();
    const QPointer<SessionStore> store = m_store;
    const QPointer<TerminalSession> session = m_session;

    if (m_session->exitStatus()) {
        menu->addAction(QStringLiteral("Restart Shell"), this, [store, id] {
            if (store)
                store->restartSession(id);
        });
        menu->addSeparator();
    }
    if (const auto offer = m_session->reconnectOffer()) {
        menu->addAction(QStringLiteral("Reconnect to ") + ChromeLabel::displayedText(offer->displayName).replace(QLatin1Char('&'), QStringLiteral("&&")), this, [store, id] {
            if (store)
                store->reconnect(id);
        });
        menu->addSeparator();
    }
    if (m_session->isSSH()) {
        menu->addAction(QStringLiteral("Disconnect"), this, [store, id] {
            if (store)
                store->disconnectRemote(id);
        });
        menu->addSeparator();
    }
    menu->addAction(QStringLiteral("Rename Session"), this, &SessionRowView::beginRename);
    menu->addAction(QStringLiteral("Smart Rename Now"), this, [store, id] {
        if (store)
            store->forceRecomputeTopic(id);
    });
    menu->addSeparator();
    const bool locked = m_session->nameLockedByUser();
    menu->addAction(locked ? QStringLiteral("Resume Auto-Rename") : QStringLiteral("Lock Name"), this, [store, session, id] {
        if (store && session)
            store->setNameLock(id, !session->nameLockedByUser());
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Close Session"), this, [this] {
        if (onClose)
            onClose();
    });
    return menu;
}

void SessionRowView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    AmbientReflectionView::paintReflection(painter, QRectF(rect()), m_ambientColor, 0.5 * m_ambientIntensity,
                                           AmbientReflectionView::Rendering::uniform,
                                           m_accessibility->reduceTransparency(), layoutDirection());
    const ChromePalette& chrome = ChromePalette::current();
    if (m_isSelected)
        painter.fillPath(shape, chrome.selectionFill());
    else if (m_isHovered)
        painter.fillPath(shape, chrome.hoverFill());
}

void SessionRowView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !m_isRenaming) {
        if (onSelect)
            onSelect();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SessionRowView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void SessionRowView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void SessionRowView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

bool SessionRowView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_nameLabel && event->type() == QEvent::MouseButtonDblClick) {
        beginRename();
        return true;
    }
    if (watched == m_renameField) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancelRename();
            return true;
        }
        if (event->type() == QEvent::FocusOut && m_isRenaming
            && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            // A click elsewhere drops the edit; the field's own hiding does not count, nor a
            // menu of the field.
            cancelRename();
        }
    }
    return QWidget::eventFilter(watched, event);
}
