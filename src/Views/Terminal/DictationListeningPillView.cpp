#include "Views/Terminal/DictationListeningPillView.h"

#include "Services/DictationService.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeSymbol.h"
#include "Views/Chrome/GlassPanel.h"
#include "Views/Dictation/DictationLevelBars.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QString listeningText = QStringLiteral("Listening\u2026");
constexpr int iconSize = 16;
constexpr int spacing = 10;
constexpr int horizontalMargin = 14;
constexpr int verticalMargin = 9;

} // namespace

DictationListeningPillView::DictationListeningPillView(DictationService* dictation, QWidget* parent)
    : QWidget(parent)
    , m_dictation(dictation)
{
    setObjectName(QStringLiteral("dictation-listening-pill"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (dictation) {
        connect(dictation, &DictationService::inputLevelChanged, this, qOverload<>(&QWidget::update));
        connect(dictation, &DictationService::hotkeyChanged, this, &DictationListeningPillView::refresh);
    }
    refresh();
}

DictationListeningPillView::~DictationListeningPillView() = default;

QString DictationListeningPillView::stopHint(const DictationService& dictation)
{
    if (const auto hotkey = dictation.hotkey(); hotkey && !hotkey->displayTitle().isEmpty())
        return hotkey->displayTitle() + QStringLiteral(" to stop");
    return QStringLiteral("Click the mic to stop");
}

void DictationListeningPillView::refresh()
{
    const QString hint = m_dictation ? stopHint(*m_dictation) : QString();
    setAccessibleName(QStringLiteral("Listening. ") + hint);
    // What the UI-state snapshot reads as this widget's text.
    setProperty("text", listeningText + u' ' + hint);
    updateGeometry();
    update();
}

QFont DictationListeningPillView::titleFont() const
{
    QFont font = this->font();
    font.setWeight(QFont::Medium);
    return font;
}

QFont DictationListeningPillView::hintFont() const
{
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

QSize DictationListeningPillView::sizeHint() const
{
    const QString hint = m_dictation ? stopHint(*m_dictation) : QString();
    const QFontMetrics title(titleFont());
    const QFontMetrics caption(hintFont());
    const int textWidth = std::max(title.horizontalAdvance(listeningText), caption.horizontalAdvance(hint));
    const int bars = qCeil(DictationLevelBars::width(DictationLevelBars::pill()));
    const int height = std::max(iconSize, title.height() + 1 + caption.height());
    return {horizontalMargin * 2 + iconSize + spacing + bars + spacing + textWidth, height + verticalMargin * 2};
}

void DictationListeningPillView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const QRectF box = QRectF(rect());
    GlassPanel::paint(painter, GlassPanel::capsule(box), *this, false);
    const ChromePalette& chrome = ChromePalette::current();
    qreal x = horizontalMargin;
    ChromeSymbol::paint(painter, ChromeSymbol::Name::microphoneFilled, QRectF(x, (box.height() - iconSize) / 2, iconSize, iconSize),
                        chrome.accent());
    x += iconSize + spacing;
    const qreal barsWidth = DictationLevelBars::width(DictationLevelBars::pill());
    DictationLevelBars::paint(painter, QRectF(x, 0, barsWidth, box.height()), DictationLevelBars::pill(),
                              m_dictation ? m_dictation->inputLevel() : 0.0f, chrome.accent());
    x += barsWidth + spacing;

    const QFontMetrics title(titleFont());
    const QFontMetrics caption(hintFont());
    const qreal top = (box.height() - (title.height() + 1 + caption.height())) / 2;
    painter.setFont(titleFont());
    painter.setPen(chrome.primaryText());
    painter.drawText(QRectF(x, top, box.width() - x - horizontalMargin, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     listeningText);
    painter.setFont(hintFont());
    painter.setPen(chrome.secondaryText());
    painter.drawText(QRectF(x, top + title.height() + 1, box.width() - x - horizontalMargin, caption.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_dictation ? stopHint(*m_dictation) : QString());
}
