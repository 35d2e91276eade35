#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class ChromeLabel;
class ChromePresentation;
class ClockTimer;
class InlineDescriptionOverlay;
class ObservableTerminalView;
class SessionStore;
class TerminalDropHighlightView;
class TerminalFindBarView;
class TerminalFindController;
class TerminalHostView;
class TerminalSession;
class TerminalSuggestionOverlay;

// The terminal pane: the detail column of the main window for one session. It mounts the
// session's terminal view (TerminalHostView; the view stays the controller's), and layers over
// it, bottom to top: the drop highlight, the suggestion panel of command assistance, the
// one-line description of the typed command near the caret, the find bar at the top-right
// corner, and the documentation popover of command assistance at the top-right. Without a
// terminal view it shows "Terminal unavailable".
//
// The find bar opens for every AppNotifications::findInTerminal posted on the default
// NotificationCenter. A dropped file goes to SessionStore::handleDrop(). Every change of the
// session's typed line is announced with typedLineChanged() and, 0.12 s after the last one (on
// the store's clock), asked of the suggestion panel. An accepted suggestion is typed into the
// shell through SessionStore::sendText() like typing, without a Return.
//
// The pane can be kept while the selection moves: setSession() closes the find bar and
// re-attaches it to the new session's terminal. The caller turns each change of the store's
// terminalFocusToken (and each selection) into a new focus request (setFocusRequestID()).
//
// Main thread only.
class TerminalContainerView final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds suggestionDelay{120};

    // What typing an accepted suggestion sends: the missing end of the typed line, or Ctrl-U
    // (erase the line) followed by the whole suggestion.
    struct AcceptedInput {
        bool erasesLine = false;
        QString text;
        friend bool operator==(const AcceptedInput&, const AcceptedInput&) = default;
    };

    TerminalContainerView(SessionStore& store, TerminalSession* session, const QUuid& focusRequestID,
                          QWidget* parent = nullptr);
    ~TerminalContainerView() override;

    SessionStore& store() const { return m_store; }
    TerminalSession* session() const;
    // Shows another session (null: none).
    void setSession(TerminalSession* session);
    QUuid focusRequestID() const { return m_focusRequestID; }
    // A new identifier makes the terminal the focus widget once.
    void setFocusRequestID(const QUuid& id);

    TerminalHostView* hostView() const { return m_host; }
    TerminalFindController* findController() const { return m_findController; }
    TerminalFindBarView* findBar() const { return m_findBar; }
    InlineDescriptionOverlay* descriptionOverlay() const { return m_description; }
    TerminalDropHighlightView* dropHighlight() const { return m_dropHighlight; }
    // The "Terminal unavailable" text, shown while the store has no terminal view.
    ChromeLabel* unavailableLabel() const { return m_unavailable; }

    // What the Find… command does: clears the suggestion panel, attaches the find controller
    // to this session's terminal and opens the bar.
    void openFindBar();

    // Command assistance's suggestion panel; the pane owns it. Null removes it.
    void setSuggestionOverlay(TerminalSuggestionOverlay* overlay);
    TerminalSuggestionOverlay* suggestionOverlay() const;
    // Command assistance's documentation popover, kept at the top-right corner at its size
    // hint; the pane owns it and it shows and hides itself. Null removes it.
    void setDocumentationPopover(QWidget* popover);
    QWidget* documentationPopover() const { return m_documentation; }

    // Types a suggestion the user accepted (absent: nothing), then gives the focus back to
    // the terminal.
    void acceptSuggestion(const std::optional<QString>& text);
    // The user dismissed the suggestion panel: focus back to the terminal.
    void suggestionsDismissed();

    // What accepting `accepted` types after `typedLine`, compared character by character;
    // absent when the typed line already is the suggestion.
    static std::optional<AcceptedInput> acceptedInput(const QString& typedLine, const QString& accepted);
    // The bytes pressed before the text of an AcceptedInput (Ctrl-U, or nothing).
    static QByteArray keysBefore(const AcceptedInput& input);

Q_SIGNALS:
    // The session's typed line changed (for the documentation service).
    void typedLineChanged(const QString& line);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ObservableTerminalView* currentTerminalView() const;
    void mountTerminal();
    void typedLineDidChange();
    void layoutOverlays();
    void requestFocusBack();

    SessionStore& m_store;
    QPointer<TerminalSession> m_session;
    QUuid m_focusRequestID;
    TerminalHostView* m_host;
    ChromeLabel* m_unavailable;
    TerminalDropHighlightView* m_dropHighlight;
    QPointer<TerminalSuggestionOverlay> m_suggestions;
    InlineDescriptionOverlay* m_description;
    TerminalFindController* m_findController;
    TerminalFindBarView* m_findBar;
    ChromePresentation* m_findBarPresentation;
    QPointer<QWidget> m_documentation;
    std::unique_ptr<ClockTimer> m_suggestionTimer;
    QString m_pendingSuggestionLine;
};
