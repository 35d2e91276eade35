#pragma once

#include "Models/TerminalCaretGeometry.h"
#include "Views/Terminal/SuggestionKeyMonitor.h"
#include "Views/Terminal/TerminalSuggestionOverlay.h"

#include <QPointer>

class AutocompleteEngine;
class ChromePresentation;
class TerminalEmulator;
class SuggestionPanelView;

// The suggestion panel of a terminal pane, showing what the AutocompleteEngine publishes: the
// prediction panel, and for a "#" request the panel of found commands beside it (predictions
// on the left); when both show, the "#" panel takes the keys and the selection. The panel
// opens under the caret line, or above it when there is no room, with its left edge under the
// first character of the typed line.
//
// While the panel shows, a SuggestionKeyMonitor routes the keys: Up and Down move the
// selection (Up on the first row dismisses the panel and still reaches the shell; Down stays
// on the last row), Right and Tab (while Tab acceptance is on) accept the selected row, Escape
// dismisses. The panel fades in and out (with the reduced motion when the desktop asks for
// it). Accepting asks the engine for the text and reports it with accepted(); the pane
// types it. Dismissing asks the engine to remember the line and reports dismissed().
//
// When the shell takes over the line the panel goes: a key that makes it do so (Tab that the
// panel does not take, a key with Ctrl or Alt, Return, the editing keys) hides the panel as a
// dismissal would, without reporting one; and rows are shown only while the screen still shows
// the line as typed, with the caret after it and nothing under it (no completion list or
// question, history search or running program).
//
// Main thread only.
class CommandSuggestionOverlay final : public TerminalSuggestionOverlay {
    Q_OBJECT

public:
    explicit CommandSuggestionOverlay(AutocompleteEngine& engine, QWidget* parent = nullptr);
    ~CommandSuggestionOverlay() override;

    void paneAppeared(const std::optional<QString>& historyFilePath) override;
    void setContext(ObservableTerminalView* terminalView, const QString& typedLine) override;
    void requestSuggestions(const QString& typedLine, int cursorPosition) override;
    void clearSuggestions() override;
    bool isShowingPredictionRows() const override;

    // The panel shows: the engine says so, one of its lists has rows, and the shell still
    // leaves the line to the user.
    bool isOverlayActive() const;

    // Whether the screen shows the shell's line editor with the line `typedLine` as the user
    // left it: the caret stands right after the line's text, and the rows under it are empty.
    // A completion list or menu, a completion question, a history search or a message of the
    // line editor fails it, as does a full-screen program.
    static bool showsTypedLine(const TerminalEmulator& terminal, const QString& typedLine);
    int selectedNGramIndex() const { return m_selectedNGramIndex; }
    int selectedSemanticIndex() const { return m_selectedSemanticIndex; }
    SuggestionKeyMonitor* keyMonitor() const { return m_keyMonitor; }
    SuggestionPanelView* predictionPanel() const { return m_predictionPanel; }
    SuggestionPanelView* semanticPanel() const { return m_semanticPanel; }
    TerminalCaretGeometry::Placement placement() const { return m_placement; }

    // What a panel key does; true when it was used (and is swallowed).
    bool handleKey(SuggestionKeyMonitor::Key key);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void acceptPrediction(int index);
    void acceptSemantic(int index);
    void dismiss();

    AutocompleteEngine& m_engine;
    QPointer<ObservableTerminalView> m_terminalView;
    QString m_buffer;
    // showsTypedLine() as of the last request for suggestions, when the screen had caught up
    // with the line; before that, true.
    bool m_shellLeavesLine = true;
    int m_selectedNGramIndex = 0;
    int m_selectedSemanticIndex = 0;
    bool m_wasActive = false;
    SuggestionKeyMonitor* m_keyMonitor;
    SuggestionPanelView* m_predictionPanel;
    SuggestionPanelView* m_semanticPanel;
    ChromePresentation* m_presentation;
    TerminalCaretGeometry::Placement m_placement{24, 8, false};
};
