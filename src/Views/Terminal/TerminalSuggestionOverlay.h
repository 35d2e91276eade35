#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class ObservableTerminalView;

// Where command assistance plugs its suggestion panel into a terminal pane
// (TerminalContainerView::setSuggestionOverlay()). The pane lays the overlay over the whole
// terminal, above the drop highlight and below the inline description and the find bar, and
// drives it:
//
//   paneAppeared()        the pane is on screen: the engine retrains from the shells' history
//                         file (absent without the shell integration);
//   setContext()          the terminal view under the overlay (for the caret position, may be
//                         null) and the typed line, whenever either changes;
//   requestSuggestions()  0.12 s after the last change of the typed line, with the line and
//                         the caret at its end (in characters);
//   clearSuggestions()    the find bar opens: the lists empty without counting as a dismissal,
//                         and the selected rows go back to the first.
//
// The overlay answers with accepted() (the text the engine placed for the chosen row, absent
// when it has none; the pane types only the missing part, or Ctrl-U and the whole text, never
// a Return), dismissed() (the user closed the panel), and predictionRowsShownChanged() (the
// inline description stays hidden while prediction rows show). After either answer the pane
// gives the keyboard focus back to the terminal.
//
// The base class is the panel of a pane without command assistance: it shows nothing and
// never answers.
class TerminalSuggestionOverlay : public QWidget {
    Q_OBJECT

public:
    explicit TerminalSuggestionOverlay(QWidget* parent = nullptr);
    ~TerminalSuggestionOverlay() override;

    virtual void paneAppeared(const std::optional<QString>& historyFilePath);
    virtual void setContext(ObservableTerminalView* terminalView, const QString& typedLine);
    virtual void requestSuggestions(const QString& typedLine, int cursorPosition);
    virtual void clearSuggestions();
    virtual bool isShowingPredictionRows() const;

Q_SIGNALS:
    void accepted(const std::optional<QString>& text);
    void dismissed();
    void predictionRowsShownChanged();
};
