#pragma once

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class AccessibilityPreferences;
class AmbientReflectionView;
class AppUpdater;
class GlassButton;
class MetricsFooterView;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SSHHostsSectionView;
class SandboxFolderAccess;
class SessionRowView;
class SessionStore;
class SystemMetricsSampler;
class TerminalSession;
class UserDefaults;

// The main window's sidebar: a "New Session" button, the "Sessions" heading and one row per
// session in the store's order, the Hosts section (while the ssh preferences show it), then a
// footer with the activity metrics, a button that grants the sandboxed shell the home folder
// (only inside the sandbox, only while it lacks that access), a button that announces an
// available update, and the Settings button. Behind everything lies the ambient reflection of
// the selected session's terminal colours.
//
// The sidebar keeps no state of its own: it follows the store and calls its operations.
// Main thread only.
class SessionSidebarView final : public QWidget {
    Q_OBJECT

public:
    struct Services {
        SessionStore* store = nullptr;
        SystemMetricsSampler* sampler = nullptr;
        AppUpdater* appUpdater = nullptr;
        SandboxFolderAccess* folderAccess = nullptr;      // the shared registry when null
        AccessibilityPreferences* accessibility = nullptr; // the shared preferences when null
        UserDefaults* defaults = nullptr;                  // the standard defaults when null
    };

    explicit SessionSidebarView(const Services& services, QWidget* parent = nullptr);
    ~SessionSidebarView() override;

    void setSidebarFontSize(qreal size);
    qreal sidebarFontSize() const { return m_fontSize; }
    void setAmbientReflectionIntensity(double intensity);

    // A row asks to close its session; the main window decides (the store may ask first).
    std::function<void(TerminalSession* session)> onRequestClose;
    // Opens the settings window.
    std::function<void()> openSettings;

    // The rows, in list order.
    QList<SessionRowView*> rows() const;
    SessionRowView* row(const QUuid& sessionID) const { return m_rows.value(sessionID); }

private:
    void syncRows();
    void syncSelection();
    void syncAmbient();
    void syncHosts();
    void syncFooter();
    void syncMetricsSessionName();
    void applyFonts();

    Services m_services;
    QPointer<SessionStore> m_store;
    qreal m_fontSize = 12;
    double m_ambientIntensity = 0;

    AmbientReflectionView* m_reflection;
    GlassButton* m_newSessionButton;
    QScrollArea* m_scrollArea;
    QLabel* m_heading;
    QWidget* m_rowsContainer;
    QVBoxLayout* m_rowsLayout;
    SSHHostsSectionView* m_hostsSection = nullptr;
    QVBoxLayout* m_contentLayout;
    MetricsFooterView* m_metricsFooter;
    QToolButton* m_grantButton;
    QToolButton* m_updateButton;
    QToolButton* m_settingsButton;
    QHash<QUuid, SessionRowView*> m_rows;
    // The selected session's renames reach the metrics footer's label.
    QMetaObject::Connection m_selectedNameConnection;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
