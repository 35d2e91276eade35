#include "Views/Terminal/InlineDescriptionOverlay.h"

#include "Models/TerminalSession.h"
#include "Services/CommandDescriptionService.h"
#include "Services/GraphemeString.h"
#include "Views/Chrome/ChromeMotion.h"
#include "Views/Chrome/ChromePresentation.h"
#include "Views/Terminal/InlineDescriptionView.h"
#include "Views/Terminal/ObservableTerminalView.h"

#include <algorithm>

namespace {

QString trimmedOfBlanks(const QString& line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(line.at(start)))
        ++start;
    while (end > start && blank(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

} // namespace

InlineDescriptionOverlay::InlineDescriptionOverlay(QWidget* parent)
    : QWidget(parent)
    , m_lookup([](const QString& line) { return CommandDescriptionService::shared().descriptionForCommandLine(line); })
    , m_view(new InlineDescriptionView(this))
    , m_presentation(new ChromePresentation(m_view, Qt::TopEdge, ChromeMotion::quick(), this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_view->hide();
    m_presentation->setPresented(false);
}

InlineDescriptionOverlay::~InlineDescriptionOverlay() = default;

void InlineDescriptionOverlay::setSession(TerminalSession* session)
{
    if (m_session == session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (session) {
        connect(session, &TerminalSession::currentCommandChanged, this, &InlineDescriptionOverlay::scheduleRefresh);
        connect(session, &TerminalSession::isSSHChanged, this, &InlineDescriptionOverlay::scheduleRefresh);
    }
    refresh();
}

void InlineDescriptionOverlay::setTerminalView(ObservableTerminalView* view)
{
    if (m_terminalView == view)
        return;
    m_terminalView = view;
    refresh();
}

void InlineDescriptionOverlay::setAutocompleteOverlayVisible(bool visible)
{
    if (m_isAutocompleteOverlayVisible == visible)
        return;
    m_isAutocompleteOverlayVisible = visible;
    refresh();
}

void InlineDescriptionOverlay::setLookup(Lookup lookup)
{
    m_lookup = std::move(lookup);
    refresh();
}

void InlineDescriptionOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void InlineDescriptionOverlay::scheduleRefresh()
{
    // The shell reports the line before it redraws it: place the description once the output
    // that moves the caret has been drawn.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshPending = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void InlineDescriptionOverlay::refresh()
{
    const QString line = m_session ? m_session->currentCommand() : QString();
    std::optional<CommandDescription> description;
    // Only a line edited at the local prompt is described: never over a full-screen program
    // or a remote session.
    const bool programOwnsScreen = (m_terminalView && m_terminalView->emulator().isAlternateScreenActive())
        || (m_session && m_session->isSSH());
    if (!programOwnsScreen && shouldShowDescription(line, m_isAutocompleteOverlayVisible) && m_lookup)
        description = m_lookup(line);
    // A description without a name or a text draws nothing.
    if (description && (description->name.isEmpty() || description->description.isEmpty()))
        description.reset();
    m_shown = description;
    if (!description) {
        m_presentation->setPresented(false);
        return;
    }
    const double estimate = descriptionWidthEstimate(description);
    m_placement = descriptionPlacement(TerminalCaretGeometry::of(m_terminalView), QSizeF(size()), estimate);
    m_view->setDescription(description->name, description->description);
    const int available = std::max(0, width() - static_cast<int>(m_placement.leading) - 8);
    const int viewWidth = std::min(m_view->sizeHint().width(), available);
    m_view->setGeometry(static_cast<int>(m_placement.leading), static_cast<int>(m_placement.top), viewWidth,
                        m_view->sizeHint().height());
    m_presentation->setPresented(true);
}

bool InlineDescriptionOverlay::shouldShowDescription(const QString& typedLine, bool isAutocompleteOverlayVisible)
{
    if (isAutocompleteOverlayVisible)
        return false;
    const QString trimmed = trimmedOfBlanks(typedLine);
    int minimum = 2;
    if (trimmed.startsWith(QLatin1Char('#'))) {
        minimum = 3;
        if (trimmed.contains(QLatin1Char(' ')))
            return false;
    }
    return GraphemeString::countOf(trimmed) >= minimum;
}

double InlineDescriptionOverlay::descriptionWidthEstimate(const std::optional<CommandDescription>& description)
{
    if (!description)
        return 240;
    const double estimate = 8.0 * GraphemeString::countOf(description->name)
        + 6.0 * GraphemeString::countOf(description->description) + 44;
    return std::clamp(estimate, 180.0, 420.0);
}

TerminalCaretGeometry::Placement InlineDescriptionOverlay::descriptionPlacement(
    const std::optional<TerminalCaretGeometry>& geometry, const QSizeF& containerSize, double widthEstimate)
{
    if (!geometry || !(containerSize.height() > 0))
        return {24, 8, false};
    const double cellHeight = geometry->cellHeight();
    const double caretTop = geometry->caretTop();
    double top = caretTop + cellHeight + 4;
    bool above = false;
    if (containerSize.height() < top + 44) {
        top = caretTop - 44 - 4;
        above = true;
    }
    top = std::max(top, 24.0);
    const double leading = std::min(std::max(containerSize.width() - widthEstimate - 8, 8.0), std::max(geometry->caretLeft(), 8.0));
    return {top, leading, above};
}
