#include "Views/Terminal/DictationListeningPillView.h"

#include "Services/DictationService.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeSymbol.h"
#include "Views/Chrome/GlassPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QString listeningText = QStringLiteral("Listening\u2026");

} // namespace

DictationListeningPillView::DictationListeningPillView(DictationService* dictation, QWidget* parent)
    : QWidget(parent)
    , m_dictation(dictation)
{
    setObjectName(QStringLiteral("dictation-listening-pill"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

DictationListeningPillView::~DictationListeningPillView() = default;

QSize DictationListeningPillView::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(listeningText) + 16 + 8 + 32, fontMetrics().height() + 16};
}

void DictationListeningPillView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const QRectF box = QRectF(rect());
    GlassPanel::paint(painter, GlassPanel::capsule(box), *this, false);
    const ChromePalette& chrome = ChromePalette::current();
    ChromeSymbol::paint(painter, ChromeSymbol::Name::microphoneFilled, QRectF(16, (box.height() - 16) / 2, 16, 16),
                         chrome.systemOrange());
    painter.setPen(chrome.primaryText());
    painter.drawText(box.adjusted(40, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, listeningText);
}
