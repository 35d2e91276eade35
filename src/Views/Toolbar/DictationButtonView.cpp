#include "Views/Toolbar/DictationButtonView.h"

#include "Services/DictationService.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeSymbol.h"
#include "Views/Dictation/DictationLevelBars.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {

constexpr int symbolSize = 16;
constexpr int gap = 3;
constexpr int margin = 6;
// The bars' colour: the system red of the recording state.
const QColor recordingRed(255, 59, 48);

} // namespace

DictationButtonView::DictationButtonView(DictationService* dictation, QWidget* parent)
    : QToolButton(parent)
    , m_dictation(dictation)
{
    setObjectName(QStringLiteral("dictation-button"));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] {
        if (!m_dictation)
            return;
        if (m_dictation->isRecording())
            m_dictation->stop();
        else
            m_dictation->start();
    });
    connect(dictation, &DictationService::isRecordingChanged, this, &DictationButtonView::refresh);
    connect(dictation, &DictationService::hotkeyChanged, this, &DictationButtonView::refresh);
    connect(dictation, &DictationService::inputLevelChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

DictationButtonView::~DictationButtonView() = default;

void DictationButtonView::setDisabledWhenNoSession(bool disabled)
{
    setEnabled(!disabled);
}

QString DictationButtonView::help(const DictationService& dictation)
{
    if (dictation.isRecording())
        return QStringLiteral("Stop dictation");
    if (const auto hotkey = dictation.hotkey(); hotkey && !hotkey->displayTitle().isEmpty())
        return QStringLiteral("Start dictation (%1)").arg(hotkey->displayTitle());
    return QStringLiteral("Start dictation");
}

QSize DictationButtonView::sizeHint() const
{
    int width = symbolSize + 2 * margin;
    if (m_showsBars)
        width += gap + qCeil(DictationLevelBars::width(DictationLevelBars::toolbar()));
    return {width, symbolSize + 2 * margin};
}

void DictationButtonView::refresh()
{
    if (!m_dictation)
        return;
    const bool recording = m_dictation->isRecording();
    setToolTip(help(*m_dictation));
    setAccessibleName(help(*m_dictation));
    if (m_showsBars != recording) {
        m_showsBars = recording;
        updateGeometry();
    }
    update();
}

void DictationButtonView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.icon = QIcon();
    option.text.clear();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);

    const bool recording = m_dictation && m_dictation->isRecording();
    const ChromePalette& chrome = ChromePalette::current();
    QColor color = recording ? recordingRed : chrome.primaryText();
    if (!isEnabled())
        color = chrome.tertiaryText();
    const qreal contentWidth = symbolSize + (m_showsBars ? gap + DictationLevelBars::width(DictationLevelBars::toolbar()) : 0);
    const qreal left = (width() - contentWidth) / 2;
    const QRectF icon(left, (height() - symbolSize) / 2.0, symbolSize, symbolSize);
    ChromeSymbol::paint(painter, recording ? ChromeSymbol::Name::microphoneFilled : ChromeSymbol::Name::microphone, icon,
                        color);
    if (m_showsBars && m_dictation) {
        const QRectF row(icon.right() + gap, 0, DictationLevelBars::width(DictationLevelBars::toolbar()), height());
        DictationLevelBars::paint(painter, row, DictationLevelBars::toolbar(), m_dictation->inputLevel(), recordingRed);
    }
}
