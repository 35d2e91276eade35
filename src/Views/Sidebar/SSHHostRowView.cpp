#include "Views/Sidebar/SSHHostRowView.h"

#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/SSH/HostSymbols.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int horizontalInset = 10;
constexpr int verticalInset = 5;
constexpr int iconFrame = 14;
constexpr int spacing = 8;

QFont sized(const QFont& base, double pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(std::max(1, qRound(pixels)));
    font.setWeight(weight);
    return font;
}

} // namespace

SSHHostRowView::SSHHostRowView(const SSHHostEntry& entry, QWidget* parent)
    : QAbstractButton(parent)
    , m_entry(entry)
{
    setObjectName(QStringLiteral("sidebar-host-") + entry.name);
    setText(entry.name);
    setToolTip(QStringLiteral("Open ") + ChromeLabel::displayedText(entry.launchCommand) + QStringLiteral(" in a new session"));
    setAccessibleName(ChromeLabel::displayedText(entry.name));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onConnect)
            onConnect();
    });
}

SSHHostRowView::~SSHHostRowView() = default;

void SSHHostRowView::setFontSize(qreal size)
{
    m_fontSize = size;
    updateGeometry();
    update();
}

void SSHHostRowView::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

QSize SSHHostRowView::sizeHint() const
{
    const QFontMetrics name(sized(font(), std::max(m_fontSize - 1, 10.0), QFont::Medium));
    int height = name.height();
    if (m_entry.detail)
        height += QFontMetrics(sized(font(), std::max(m_fontSize - 3, 9.0), QFont::Normal)).height();
    return {160, height + 2 * verticalInset};
}

QMenu* SSHHostRowView::makeContextMenu()
{
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Connect in New Session"), this, [this] {
        if (onConnect)
            onConnect();
    });
    const QString command = m_entry.launchCommand;
    menu->addAction(QStringLiteral("Copy Command"), this, [command] {
        // Exactly the command as plain text, nothing else.
        auto* data = new QMimeData;
        data->setText(command);
        QGuiApplication::clipboard()->setMimeData(data);
    });
    if (m_entry.source == SSHHostEntry::Source::recent) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Remove from Recents"), this, [this] {
            if (onRemoveFromRecents)
                onRemoveFromRecents();
        });
    }
    return menu;
}

void SSHHostRowView::paintEvent(QPaintEvent*)
{
    const ChromePalette& chrome = ChromePalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(background, chrome.hoverFill());
    }
    const QRect content = rect().adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    const double iconSize = std::max(m_fontSize - 2, 10.0);
    HostSymbols::paint(painter, HostSymbols::Name::serverRack,
                       QRectF(content.left(), content.center().y() - iconSize / 2 + 0.5, iconFrame, iconSize),
                       chrome.remoteBadge());
    const int textLeft = content.left() + iconFrame + spacing;
    const int textWidth = std::max(0, content.right() - textLeft + 1);
    const QFont nameFont = sized(font(), std::max(m_fontSize - 1, 10.0), QFont::Medium);
    const QFont detailFont = sized(font(), std::max(m_fontSize - 3, 9.0), QFont::Normal);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics detailMetrics(detailFont);
    const int total = nameMetrics.height() + (m_entry.detail ? detailMetrics.height() : 0);
    int y = content.top() + (content.height() - total) / 2;
    painter.setFont(nameFont);
    painter.setPen(chrome.primaryText());
    painter.drawText(QRect(textLeft, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(ChromeLabel::displayedText(m_entry.name), Qt::ElideRight, textWidth));
    if (m_entry.detail) {
        y += nameMetrics.height();
        painter.setFont(detailFont);
        painter.setPen(chrome.secondaryText());
        painter.drawText(QRect(textLeft, y, textWidth, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         detailMetrics.elidedText(ChromeLabel::displayedText(*m_entry.detail), Qt::ElideMiddle, textWidth));
    }
}

void SSHHostRowView::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    if (onHoverChanged)
        onHoverChanged(true);
}

void SSHHostRowView::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    if (onHoverChanged)
        onHoverChanged(false);
}

void SSHHostRowView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
