#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AccessibilityPreferences;
class AppUpdater;
class ConnectToHostView;
class CustomShortcutStore;
class DictationListeningPillView;
class DictationNoticeView;
class DictationService;
class MainToolbar;
class ManPagePanelView;
class ManPageService;
class QMessageBox;
class QSplitter;
class QStackedWidget;
class RemoteSessionState;
class SandboxFolderAccess;
class SessionSidebarView;
class SessionStore;
class SystemMetricsSampler;
class TerminalDetailView;
class TerminalFocusKeeper;
class TerminalSession;
class UserDefaults;

// The content of the main window: the session sidebar and the terminal detail side by side in
// a resizable split, the toolbar over the detail, and the window-wide presentations: the
// title and subtitle, the documentation column, the confirmation before a running session is
// closed, and the Connect to Host sheet.
//
// It also routes dictated text to the selected session, turns a change of selection or of the
// store's focus token into a new terminal focus request, and points the metrics sampler at the
// selected session's shell.
//
// The detail shows the selected session's terminal, or, with no session selected, "No Session
// Selected" with a New Session button. Main thread only.
class RootView final : public QWidget {
    Q_OBJECT

public:
    struct Services {
        SessionStore* store = nullptr;
        SystemMetricsSampler* sampler = nullptr;
        CustomShortcutStore* shortcutStore = nullptr;
        DictationService* dictation = nullptr;
        AppUpdater* appUpdater = nullptr;
        ManPageService* manPageService = nullptr;          // the shared service when null
        AccessibilityPreferences* accessibility = nullptr;  // the shared preferences when null
        SandboxFolderAccess* folderAccess = nullptr;        // the shared registry when null
        UserDefaults* defaults = nullptr;                   // the standard defaults when null
    };

    explicit RootView(const Services& services, QWidget* parent = nullptr);
    ~RootView() override;

    void setSidebarFontSize(qreal size);
    void setAmbientReflectionIntensity(double intensity);

    // Opens the settings window (the sidebar's Settings and update buttons).
    std::function<void()> openSettings;

    // The sidebar column: shown at start, hidden and shown again by the user (the toolbar's
    // button, the Window menu); not remembered across launches.
    bool isSidebarVisible() const { return m_sidebarVisible; }
    void setSidebarVisible(bool visible);
    void toggleSidebar() { setSidebarVisible(!m_sidebarVisible); }

    // The selected session's name, or "Quillora".
    QString windowTitleText() const;
    // Where the selected session is; absent with no selection.
    std::optional<QString> windowSubtitleText() const;
    // The current terminal focus request.
    QUuid terminalFocusRequestID() const { return m_focusRequestID; }

    // "“job” is still running in this session. Closing it will terminate the process." or
    // the generic message without a job name.
    static QString closeConfirmationMessage(const std::optional<QString>& jobName);

    SessionSidebarView* sidebar() const { return m_sidebar; }
    MainToolbar* toolbar() const { return m_toolbar; }
    // Why the last dictation the user asked for did not start, while it is shown.
    DictationNoticeView* dictationNotice() const { return m_dictationNotice; }
    QWidget* emptyState() const { return m_emptyState; }
    QWidget* terminalArea() const { return m_terminalArea; }
    // The selected session's terminal, banners and transfer row; absent without a store.
    TerminalDetailView* terminalDetail() const { return m_terminalDetail; }
    bool isShowingEmptyState() const;
    // The close confirmation while it is shown.
    QMessageBox* closeConfirmation() const { return m_closeAlert; }
    ConnectToHostView* connectSheet() const { return m_connectSheet; }
    ManPagePanelView* manPageInspector() const { return m_manPagePanel; }

Q_SIGNALS:
    void windowTitleChanged(const QString& title);
    void windowSubtitleChanged(const std::optional<QString>& subtitle);
    void terminalFocusRequested(const QUuid& requestID);
    void sidebarVisibleChanged(bool visible);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void selectionChanged();
    void requestTerminalFocus();
    void refreshTitle();
    void refreshDetail();
    void refreshCloseConfirmation();
    void refreshConnectSheet();
    void refreshManPageInspector();
    void refreshDictationPill();
    void placeOverlays();
    void trackSelectedSession();

    Services m_services;
    QPointer<SessionStore> m_store;
    QUuid m_focusRequestID;
    bool m_hasAppeared = false;
    bool m_sidebarVisible = true;

    QSplitter* m_splitter;
    SessionSidebarView* m_sidebar;
    QWidget* m_detail;
    MainToolbar* m_toolbar;
    QStackedWidget* m_detailStack;
    QWidget* m_emptyState;
    QWidget* m_terminalArea;
    TerminalDetailView* m_terminalDetail = nullptr;
    DictationListeningPillView* m_dictationPill;
    DictationNoticeView* m_dictationNotice;
    ManPagePanelView* m_manPagePanel;
    QMessageBox* m_closeAlert = nullptr;
    ConnectToHostView* m_connectSheet = nullptr;
    TerminalFocusKeeper* m_focusKeeper = nullptr;

    QPointer<TerminalSession> m_trackedSession;
    QPointer<RemoteSessionState> m_trackedRemote;
    QList<QMetaObject::Connection> m_trackedConnections;
    QString m_lastTitle;
    std::optional<QString> m_lastSubtitle;
};
