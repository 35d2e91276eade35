#include "Views/Toolbar/DictationButtonView.h"

#include "Services/DictationService.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeSymbol.h"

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

void DictationButtonView::refresh()
{
    if (!m_dictation)
        return;
    const bool recording = m_dictation->isRecording();
    const ChromePalette& chrome = ChromePalette::current();
    setIcon(ChromeSymbol::icon(recording ? ChromeSymbol::Name::microphoneFilled : ChromeSymbol::Name::microphone,
                                recording ? chrome.systemOrange() : chrome.primaryText(), 16));
    setToolTip(help(*m_dictation));
    setAccessibleName(recording ? QStringLiteral("Stop dictation") : QStringLiteral("Start dictation"));
}
