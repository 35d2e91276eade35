#include "Views/Terminal/RemoteTransferProgressView.h"

#include "Models/RemoteSessionState.h"
#include "Views/Chrome/ChromeButton.h"
#include "Views/Chrome/ChromeFont.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromeMotion.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromePresentation.h"
#include "Views/Chrome/ChromeSymbolView.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int textColumnWidth = 260;
constexpr int progressScale = 1000;

QString lastPathComponent(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.section(QLatin1Char('/'), -1);
}

} // namespace

RemoteTransferProgressView::RemoteTransferProgressView(RemoteSessionState* remote,
                                                       std::function<void(const QString&)> onCancel, QWidget* parent)
    : GlassPanelView(Shape::roundedRect, 12, true, parent)
    , m_onCancel(std::move(onCancel))
    , m_symbol(new ChromeSymbolView(ChromeSymbol::Name::arrowDownCircle, &ChromePalette::accent,
                                    ChromeFont::style(ChromeFont::TextStyle::body).pixelSize() + 5, this))
    , m_title(new ChromeLabel(ChromeFont::style(ChromeFont::TextStyle::callout, QFont::Medium), &ChromePalette::primaryText, 1, this))
    , m_progress(new QProgressBar(this))
    , m_caption(new ChromeLabel(ChromeFont::style(ChromeFont::TextStyle::caption), &ChromePalette::secondaryText, 1, this))
    , m_cancel(new ChromeButton(tr("Cancel"), ChromeButton::Prominence::bordered, ChromeButton::ControlSize::small, this))
    , m_presentation(new ChromePresentation(this, Qt::TopEdge, ChromeMotion::standard(), this))
{
    hide();
    setObjectName(QStringLiteral("remote-transfer-progress"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);

    auto* column = new QWidget(this);
    column->setFixedWidth(textColumnWidth);
    auto* text = new QVBoxLayout(column);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(3);
    m_title->setElideMode(Qt::ElideMiddle);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_caption->setText(tr("Typing resumes when it finishes."));
    text->addWidget(m_title);
    text->addWidget(m_progress);
    text->addWidget(m_caption);
    layout->addWidget(column, 0, Qt::AlignVCenter);
    layout->addWidget(m_cancel, 0, Qt::AlignVCenter);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_shown && m_onCancel)
            m_onCancel(m_shown->id);
    });
    connect(m_presentation, &ChromePresentation::shownChanged, this, &RemoteTransferProgressView::shownChanged);
    setRemoteState(remote);
}

RemoteTransferProgressView::~RemoteTransferProgressView() = default;

QString RemoteTransferProgressView::label(const RemoteTransfer& transfer)
{
    const QString name = lastPathComponent(transfer.remotePath);
    return transfer.direction == RemoteTransfer::Direction::upload ? tr("Uploading %1").arg(name)
                                                                    : tr("Downloading %1").arg(name);
}

std::optional<double> RemoteTransferProgressView::fractionCompleted(const RemoteTransfer& transfer)
{
    if (!transfer.totalBytes || *transfer.totalBytes < 1)
        return std::nullopt;
    return std::min(1.0, double(transfer.transferredBytes) / double(*transfer.totalBytes));
}

bool RemoteTransferProgressView::isPresented() const
{
    return m_presentation->isPresented();
}

void RemoteTransferProgressView::setRemoteState(RemoteSessionState* remote)
{
    if (m_remote)
        disconnect(m_remote, nullptr, this, nullptr);
    m_remote = remote;
    if (remote)
        connect(remote, &RemoteSessionState::transfersChanged, this, &RemoteTransferProgressView::follow);
    follow();
}

void RemoteTransferProgressView::follow()
{
    std::optional<RemoteTransfer> running;
    if (m_remote) {
        for (const RemoteTransfer& transfer : m_remote->transfers()) {
            if (transfer.status.kind == RemoteTransfer::Status::Kind::running) {
                running = transfer;
                break;
            }
        }
    }
    const bool anotherTransfer = running && (!m_shown || m_shown->id != running->id);
    m_shown = running;
    if (running) {
        m_symbol->setName(running->direction == RemoteTransfer::Direction::upload ? ChromeSymbol::Name::arrowUpCircle
                                                                                   : ChromeSymbol::Name::arrowDownCircle);
        m_title->setText(label(*running));
        setAccessibleName(ChromeLabel::displayedText(label(*running)));
        if (const auto fraction = fractionCompleted(*running)) {
            m_progress->setRange(0, progressScale);
            m_progress->setValue(static_cast<int>(*fraction * progressScale));
        } else {
            m_progress->setRange(0, 0);
        }
        if (anotherTransfer && !m_presentation->isPresented())
            adjustSize();
    }
    m_presentation->setPresented(running.has_value());
}
