#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QToolButton;
class QVBoxLayout;
class SSHHostDirectory;
class UserDefaults;

// The sidebar's Hosts section: a collapsible list of known ssh hosts; choosing one connects a
// new session to it, and "Show All…" opens the Connect to Host sheet.
//
// This is the section's outline over the host directory's recent connections; its expanded
// state is kept under "sidebar.hostsExpanded" (default expanded).
class SSHHostsSectionView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString expandedDefaultsKey = QStringLiteral("sidebar.hostsExpanded");

    SSHHostsSectionView(SSHHostDirectory* directory, QWidget* parent = nullptr, UserDefaults* defaults = nullptr);
    ~SSHHostsSectionView() override;

    // A host was chosen: its launch command and its name.
    std::function<void(const QString& launchCommand, const QString& name)> onConnect;
    std::function<void()> onShowAll;

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void setFontSize(qreal size);

private:
    void rebuild();

    QPointer<SSHHostDirectory> m_directory;
    UserDefaults* m_defaults;
    bool m_expanded = true;
    qreal m_fontSize = 12;
    QToolButton* m_header;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
};
