#include "Views/RemoteFiles/RemoteTransferRow.h"

#include "Platform/FileManagerReveal.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeTint.h"
#include "Views/Chrome/ChromeWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QFont pixelFont(const QFont& base, qreal pixels)
{
    QFont font = base;
    font.setPixelSize(std::max(1, qRound(pixels)));
    return font;
}

QString trimmedNumber(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

SymbolButton* smallButton(ChromeSymbol::Name symbol, ChromePalette::Role color, qreal size, const QString& objectName,
                          const QString& help, const QString& accessibleName, QWidget* parent)
{
    auto* button = new SymbolButton(symbol, parent);
    button->setObjectName(objectName);
    button->setSymbolColor(color);
    button->setSymbolSize(size);
    button->setSide(qRound(size + 4));
    button->setToolTip(help);
    button->setAccessibleName(accessibleName);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

RemoteTransferRow::RemoteTransferRow(const RemoteTransfer& transfer, qreal sidebarFontSize, QWidget* parent)
    : QWidget(parent)
    , m_transfer(transfer)
{
    setObjectName(QStringLiteral("remote-transfer-row"));
    setProperty("text", transfer.remotePath);
    const qreal nameSize = std::max<qreal>(sidebarFontSize - 2, 10);
    const qreal smallSize = std::max<qreal>(sidebarFontSize - 3, 9);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 3, 6, 3);
    column->setSpacing(2);

    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto* direction = new QLabel(this);
    const int iconSide = qRound(smallSize + 2);
    ChromeTint::setPixmap(direction,
                          transfer.direction == RemoteTransfer::Direction::download ? ChromeSymbol::Name::arrowDownCircle
                                                                                    : ChromeSymbol::Name::arrowUpCircle,
                          &ChromePalette::accent, iconSide);
    nameLine->addWidget(direction);
    auto* name = new ChromeLabel(pixelFont(font(), nameSize), &ChromePalette::primaryText, 1, this);
    name->setObjectName(QStringLiteral("remote-transfer-name"));
    name->setElideMode(Qt::ElideMiddle);
    name->setText(fileName());
    name->setToolTip(ChromeLabel::displayedText(transfer.remotePath));
    nameLine->addWidget(name, 1);
    nameLine->addSpacing(4);

    if (!transfer.isSettled()) {
        m_cancel = smallButton(ChromeSymbol::Name::xmark, &ChromePalette::secondaryText, smallSize,
                               QStringLiteral("remote-transfer-cancel"), QStringLiteral("Cancel"),
                               QStringLiteral("Cancel transfer"), this);
        connect(m_cancel, &QAbstractButton::clicked, this, [this] {
            if (onCancel)
                onCancel();
        });
        nameLine->addWidget(m_cancel);
    } else {
        if (transfer.status.kind == RemoteTransfer::Status::Kind::finished
            && transfer.direction == RemoteTransfer::Direction::download) {
            m_reveal = smallButton(ChromeSymbol::Name::magnifyingGlass, &ChromePalette::secondaryText, smallSize,
                                   QStringLiteral("remote-transfer-reveal"), QStringLiteral("Show in File Manager"),
                                   QStringLiteral("Show in File Manager"), this);
            connect(m_reveal, &QAbstractButton::clicked, this, [this] {
                if (onReveal)
                    onReveal(m_transfer.localPath);
                else
                    FileManagerReveal::reveal(m_transfer.localPath);
            });
            nameLine->addWidget(m_reveal);
        }
        m_clear = smallButton(ChromeSymbol::Name::xmark, &ChromePalette::tertiaryText, smallSize * 0.8,
                              QStringLiteral("remote-transfer-clear"), QStringLiteral("Clear"),
                              QStringLiteral("Clear transfer"), this);
        connect(m_clear, &QAbstractButton::clicked, this, [this] {
            if (onDismiss)
                onDismiss();
        });
        nameLine->addWidget(m_clear);
    }
    column->addLayout(nameLine);

    const auto statusLabel = [&](const QString& text, ChromeLabel::ColorRole color) {
        m_status = new ChromeLabel(pixelFont(font(), smallSize), color, 2, this);
        m_status->setObjectName(QStringLiteral("remote-transfer-status"));
        m_status->setText(text);
        column->addWidget(m_status);
    };
    switch (transfer.status.kind) {
    case RemoteTransfer::Status::Kind::waiting:
        statusLabel(QStringLiteral("Waiting for the prompt…"), &ChromePalette::tertiaryText);
        break;
    case RemoteTransfer::Status::Kind::running: {
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("remote-transfer-progress"));
        m_bar->setTextVisible(false);
        m_bar->setFixedHeight(4);
        if (transfer.totalBytes && *transfer.totalBytes >= 1) {
            const double fraction = std::min(double(transfer.transferredBytes) / double(*transfer.totalBytes), 1.0);
            m_bar->setRange(0, 1000);
            m_bar->setValue(int(std::lround(std::max(fraction, 0.0) * 1000)));
        } else {
            m_bar->setRange(0, 0);
        }
        column->addWidget(m_bar);
        break;
    }
    case RemoteTransfer::Status::Kind::finished:
        statusLabel(finishedText(transfer), &ChromePalette::secondaryText);
        break;
    case RemoteTransfer::Status::Kind::failed:
        statusLabel(transfer.status.failureText, &ChromePalette::warning);
        break;
    case RemoteTransfer::Status::Kind::cancelled:
        statusLabel(QStringLiteral("Cancelled"), &ChromePalette::tertiaryText);
        break;
    }
}

RemoteTransferRow::~RemoteTransferRow() = default;

QString RemoteTransferRow::fileName() const
{
    return lastPathComponent(m_transfer.remotePath);
}

QString RemoteTransferRow::statusText() const
{
    return m_status ? m_status->text() : QString();
}

QString RemoteTransferRow::lastPathComponent(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString RemoteTransferRow::formattedSize(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" bytes");
    const double value = double(bytes);
    if (value < 1e6)
        return trimmedNumber(value / 1e3, 0) + QStringLiteral(" KB");
    if (value < 1e9)
        return trimmedNumber(value / 1e6, 1) + QStringLiteral(" MB");
    if (value < 1e12)
        return trimmedNumber(value / 1e9, 2) + QStringLiteral(" GB");
    return trimmedNumber(value / 1e12, 2) + QStringLiteral(" TB");
}

QString RemoteTransferRow::finishedText(const RemoteTransfer& transfer)
{
    const QString size = formattedSize(transfer.totalBytes.value_or(transfer.transferredBytes));
    switch (transfer.purpose) {
    case RemoteTransfer::Purpose::save:
        return QStringLiteral("Downloaded · ") + size;
    case RemoteTransfer::Purpose::editLocally:
        return QStringLiteral("Opened for editing");
    case RemoteTransfer::Purpose::upload:
        return QStringLiteral("Uploaded · ") + size;
    case RemoteTransfer::Purpose::saveBack:
        break;
    }
    return QStringLiteral("Saved to the server");
}
