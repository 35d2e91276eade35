#include "Views/Dictation/DictationNoticeView.h"

#include "Services/DictationService.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/GlassPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {

constexpr int horizontalMargin = 12;
constexpr int verticalMargin = 8;
constexpr int spacing = 8;

} // namespace

DictationNoticeView::DictationNoticeView(DictationService* dictation, QWidget* parent)
    : QWidget(parent)
    , m_dictation(dictation)
    , m_icon(new QLabel(this))
    , m_text(new ChromeLabel(font(), &ChromePalette::warning, 4, this))
{
    setObjectName(QStringLiteral("dictation-notice"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Click to dismiss"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalMargin, verticalMargin, horizontalMargin, verticalMargin);
    row->setSpacing(spacing);
    const int iconSize = fontMetrics().height();
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    m_icon->setFixedSize(iconSize, iconSize);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    hide();
    if (dictation) {
        connect(dictation, &DictationService::problemReported, this, &DictationNoticeView::present);
        connect(dictation, &DictationService::isRecordingChanged, this, [this] {
            if (m_dictation && m_dictation->isRecording()
                && m_dictation->statusMessage() != std::optional<QString>(message()))
                dismiss();
        });
        connect(dictation, &DictationService::enabledChanged, this, [this] {
            if (m_dictation && !m_dictation->enabled())
                dismiss();
        });
        connect(dictation, &DictationService::statusMessageChanged, this, [this] {
            if (m_dictation && !m_dictation->statusMessage())
                dismiss();
        });
    }
}

DictationNoticeView::~DictationNoticeView() = default;

QString DictationNoticeView::message() const
{
    return m_text->text();
}

QSize DictationNoticeView::sizeHint() const
{
    const int textWidth = std::min(m_text->sizeHint().width(),
                                   maximumWidth - 2 * horizontalMargin - spacing - m_icon->width());
    const int height = std::max(m_icon->height(), m_text->heightForWidth(textWidth));
    return {2 * horizontalMargin + m_icon->width() + spacing + textWidth, height + 2 * verticalMargin};
}

void DictationNoticeView::present(const QString& message)
{
    m_text->setText(message);
    // What the UI-state snapshot reads as this widget's text.
    setProperty("text", message);
    setAccessibleName(message);
    show();
    raise();
    Q_EMIT shownChanged();
}

void DictationNoticeView::dismiss()
{
    if (isHidden())
        return;
    hide();
    Q_EMIT shownChanged();
}

void DictationNoticeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    GlassPanel::paint(painter, GlassPanel::roundedRect(QRectF(rect()), 10), *this, false);
}

void DictationNoticeView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    dismiss();
}
