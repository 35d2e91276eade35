#include "Views/Terminal/CommandSuggestionOverlay.h"

#include "Platform/Terminal/TerminalEmulator.h"
#include "Services/AutocompleteEngine.h"
#include "Services/GraphemeString.h"
#include "Views/Chrome/ChromeMotion.h"
#include "Views/Chrome/ChromePresentation.h"
#include "Views/Terminal/ObservableTerminalView.h"
#include "Views/Terminal/SuggestionOverlayLayout.h"
#include "Views/Terminal/SuggestionPanelView.h"

#include <QRegion>

#include <algorithm>
#include <cmath>

namespace Layout = SuggestionOverlayLayout;

CommandSuggestionOverlay::CommandSuggestionOverlay(AutocompleteEngine& engine, QWidget* parent)
    : TerminalSuggestionOverlay(parent)
    , m_engine(engine)
    , m_keyMonitor(new SuggestionKeyMonitor(this))
    , m_predictionPanel(new SuggestionPanelView(this))
    , m_semanticPanel(new SuggestionPanelView(this))
    , m_presentation(new ChromePresentation(this, Qt::TopEdge, ChromeMotion::quick(), this))
{
    setObjectName(QStringLiteral("suggestion-overlay"));
    m_predictionPanel->setObjectName(QStringLiteral("suggestion-panel"));
    m_semanticPanel->setObjectName(QStringLiteral("semantic-suggestion-panel"));
    m_predictionPanel->hide();
    m_semanticPanel->hide();

    m_predictionPanel->onSelect = [this](int index) {
        m_selectedNGramIndex = index;
        m_predictionPanel->setSelectedIndex(index);
    };
    m_semanticPanel->onSelect = [this](int index) {
        m_selectedSemanticIndex = index;
        m_semanticPanel->setSelectedIndex(index);
    };
    m_predictionPanel->onAccept = [this](int index) { acceptPrediction(index); };
    m_semanticPanel->onAccept = [this](int index) { acceptSemantic(index); };
    m_keyMonitor->setHandler([this](SuggestionKeyMonitor::Key key) { return handleKey(key); });

    for (auto signal : {&AutocompleteEngine::suggestionsChanged, &AutocompleteEngine::semanticSuggestionsChanged,
                        &AutocompleteEngine::isShowingOverlayChanged, &AutocompleteEngine::acceptsWithTabChanged})
        connect(&m_engine, signal, this, &CommandSuggestionOverlay::refresh);
    refresh();
}

CommandSuggestionOverlay::~CommandSuggestionOverlay() = default;

void CommandSuggestionOverlay::paneAppeared(const std::optional<QString>& historyFilePath)
{
    m_engine.setHistoryFilePath(historyFilePath);
    if (m_engine.hasStartedLoading()) {
        m_engine.performFullRetrain();
        return;
    }
    // The first pane is on screen: read the saved model and the history once the window has
    // been drawn.
    QMetaObject::invokeMethod(&m_engine, [engine = &m_engine] { engine->load(); }, Qt::QueuedConnection);
}

void CommandSuggestionOverlay::setContext(ObservableTerminalView* terminalView, const QString& typedLine)
{
    const bool otherTerminal = terminalView != m_terminalView;
    m_terminalView = terminalView;
    m_buffer = typedLine;
    m_keyMonitor->setTerminalView(terminalView);
    // Rows of another session's line, or of a line that was just submitted or erased, must not
    // take keys until the next request: they go at once.
    if ((otherTerminal || typedLine.trimmed().isEmpty()) && isOverlayActive()) {
        m_engine.hideOverlay(false);
        m_selectedNGramIndex = 0;
        m_selectedSemanticIndex = 0;
    }
    refresh();
}

void CommandSuggestionOverlay::requestSuggestions(const QString& typedLine, int cursorPosition)
{
    // Asked once the line has been still for a moment, when the screen shows what the shell
    // made of it.
    m_shellLeavesLine = !m_terminalView || showsTypedLine(m_terminalView->emulator(), typedLine);
    m_engine.getSuggestions(typedLine, cursorPosition);
    refresh();
}

bool CommandSuggestionOverlay::showsTypedLine(const TerminalEmulator& terminal, const QString& typedLine)
{
    if (terminal.isAlternateScreenActive())
        return false;
    const ScreenPoint caret = terminal.cursorPosition();
    if (caret.row < 0 || caret.row >= terminal.rows())
        return false;
    for (int row = caret.row + 1; row < terminal.rows(); ++row) {
        if (!terminal.screenLine(row).isBlank())
            return false;
    }
    // The line editor shows each line of the text on a row of its own; the caret ends the last.
    const QString lastLine = typedLine.section(QLatin1Char('\n'), -1);
    QString before = terminal.screenLine(caret.row).text(0, caret.column, TerminalLine::Trailing::Keep);
    const QString onCaretRow = before;
    for (int row = caret.row - 1; before.size() < lastLine.size() && row >= 0 && terminal.screenLine(row).isWrapped(); --row)
        before.prepend(terminal.screenLine(row).text(TerminalLine::Trailing::Keep));
    // Either the rows end with the whole line (after the prompt), or the line is longer than
    // the rows the editor wrapped it to and ends with what the caret's row holds.
    return before.endsWith(lastLine) || lastLine.endsWith(onCaretRow);
}

void CommandSuggestionOverlay::clearSuggestions()
{
    m_engine.hideOverlay(false);
    m_selectedNGramIndex = 0;
    m_selectedSemanticIndex = 0;
    refresh();
}

bool CommandSuggestionOverlay::isShowingPredictionRows() const
{
    return isOverlayActive();
}

bool CommandSuggestionOverlay::isOverlayActive() const
{
    return m_shellLeavesLine && m_engine.isShowingOverlay()
        && (!m_engine.suggestions().empty() || !m_engine.semanticSuggestions().empty());
}

bool CommandSuggestionOverlay::handleKey(SuggestionKeyMonitor::Key key)
{
    if (!isOverlayActive())
        return false;
    if (key == SuggestionKeyMonitor::Key::dismiss) {
        dismiss();
        return true;
    }
    if (key == SuggestionKeyMonitor::Key::shell) {
        // The shell takes over the line: the rows go, and stay away while the word is the same.
        m_engine.hideOverlay(true);
        m_selectedNGramIndex = 0;
        m_selectedSemanticIndex = 0;
        refresh();
        return false;
    }
    const bool semantic = !m_engine.semanticSuggestions().empty();
    int& selected = semantic ? m_selectedSemanticIndex : m_selectedNGramIndex;
    const int last = static_cast<int>(semantic ? m_engine.semanticSuggestions().size() : m_engine.suggestions().size()) - 1;
    switch (key) {
    case SuggestionKeyMonitor::Key::up:
        if (selected > 0) {
            selected -= 1;
            refresh();
            return true;
        }
        dismiss();
        return false;
    case SuggestionKeyMonitor::Key::down:
        selected = std::min(selected + 1, last);
        refresh();
        return true;
    case SuggestionKeyMonitor::Key::accept: {
        const int index = std::clamp(selected, 0, last);
        if (semantic)
            acceptSemantic(index);
        else
            acceptPrediction(index);
        return true;
    }
    case SuggestionKeyMonitor::Key::dismiss:
    case SuggestionKeyMonitor::Key::shell: break;
    }
    return true;
}

void CommandSuggestionOverlay::acceptPrediction(int index)
{
    const auto& rows = m_engine.suggestions();
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return;
    const NGramPrediction prediction = rows[static_cast<size_t>(index)];
    const std::optional<QString> text = m_engine.acceptSuggestion(prediction);
    m_selectedNGramIndex = 0;
    refresh();
    Q_EMIT accepted(text);
}

void CommandSuggestionOverlay::acceptSemantic(int index)
{
    const auto& rows = m_engine.semanticSuggestions();
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return;
    const SemanticCommand command = rows[static_cast<size_t>(index)];
    const std::optional<QString> text = m_engine.acceptSemanticSuggestion(command);
    m_selectedSemanticIndex = 0;
    refresh();
    Q_EMIT accepted(text);
}

void CommandSuggestionOverlay::dismiss()
{
    m_engine.hideOverlay(true);
    m_selectedNGramIndex = 0;
    m_selectedSemanticIndex = 0;
    refresh();
    Q_EMIT dismissed();
}

void CommandSuggestionOverlay::resizeEvent(QResizeEvent* event)
{
    TerminalSuggestionOverlay::resizeEvent(event);
    refresh();
}

void CommandSuggestionOverlay::refresh()
{
    const bool active = isOverlayActive();
    m_keyMonitor->setAcceptsWithTab(m_engine.acceptsWithTab());
    m_keyMonitor->setActive(active);
    if (active != m_wasActive) {
        m_wasActive = active;
        Q_EMIT predictionRowsShownChanged();
    }
    if (!active) {
        // The last rows fade out with the panel; the terminal has the mouse back at once.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        m_presentation->setPresented(false);
        return;
    }

    const auto& predictions = m_engine.suggestions();
    const auto& semantic = m_engine.semanticSuggestions();
    std::vector<SuggestionPanelView::Row> predictionRows;
    for (const NGramPrediction& prediction : predictions) {
        auto [typed, completion] = Layout::split(m_buffer, prediction.suggestion);
        predictionRows.push_back({typed, completion, prediction.confidence});
    }
    std::vector<SuggestionPanelView::Row> semanticRows;
    for (const SemanticCommand& command : semantic)
        semanticRows.push_back({command.command.name, command.command.description, std::nullopt, command.command.isDestructive()});

    m_predictionPanel->setRows(std::move(predictionRows));
    m_predictionPanel->setActive(semantic.empty());
    m_predictionPanel->setSelectedIndex(m_selectedNGramIndex);
    m_predictionPanel->setAcceptsWithTab(m_engine.acceptsWithTab());
    m_semanticPanel->setRows(std::move(semanticRows));
    m_semanticPanel->setActive(!semantic.empty());
    m_semanticPanel->setSelectedIndex(m_selectedSemanticIndex);
    m_semanticPanel->setAcceptsWithTab(m_engine.acceptsWithTab());

    const QSizeF area = size();
    const QSizeF estimate = Layout::estimatedPanelSize(predictions, semantic, area.width());
    m_placement = Layout::panelPlacement(TerminalCaretGeometry::of(m_terminalView), area, estimate,
                                         GraphemeString::countOf(m_buffer));
    int x = static_cast<int>(std::lround(m_placement.leading));
    const int y = static_cast<int>(std::lround(m_placement.top));
    const int maximumWidth = std::max(0, width() - x - static_cast<int>(Layout::sideMargin));
    QRegion region;
    for (SuggestionPanelView* panel : {m_predictionPanel, m_semanticPanel}) {
        if (panel->rows().empty()) {
            panel->hide();
            continue;
        }
        const QSize hint = panel->sizeHint();
        const int panelWidth = std::min(hint.width(), std::max(0, maximumWidth - (x - static_cast<int>(std::lround(m_placement.leading)))));
        // An above panel keeps its bottom edge 4 points over the caret line.
        const int top = m_placement.isAbove ? std::max(0, y + static_cast<int>(estimate.height()) - hint.height()) : y;
        panel->setGeometry(x, top, panelWidth, hint.height());
        panel->show();
        panel->raise();
        region += panel->geometry();
        x += panelWidth + static_cast<int>(Layout::panelGap);
    }
    // Clicks outside the panels reach the terminal under the overlay.
    setMask(region);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_presentation->setPresented(true);
}
