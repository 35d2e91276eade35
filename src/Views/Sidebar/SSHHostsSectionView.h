#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;
class QVariantAnimation;
class QVBoxLayout;
class SSHHostDirectory;
class SSHHostRowView;
class UserDefaults;

// The sidebar's collapsible Hosts section: the first six entries of the host directory
// (recent connections, then the aliases of the ssh configuration), each connecting a new
// session with a click, and a last row, "All Hosts…" (or "Connect to Host…" while there are no
// hosts), that opens the Connect to Host sheet. The expanded state is kept under
// "sidebar.hostsExpanded" (expanded by default). Each time the section comes on screen it reads
// the ssh configuration again, so edits show without a restart.
class SSHHostsSectionView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString expandedDefaultsKey = QStringLiteral("sidebar.hostsExpanded");
    static constexpr int maximumRows = 6;

    SSHHostsSectionView(SSHHostDirectory* directory, QWidget* parent = nullptr, UserDefaults* defaults = nullptr);
    ~SSHHostsSectionView() override;

    // A host was chosen: its launch command and its name.
    std::function<void(const QString& launchCommand, const QString& name)> onConnect;
    std::function<void()> onShowAll;

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void setFontSize(qreal size);

    // The rows shown now, in order.
    QList<SSHHostRowView*> rows() const;
    QToolButton* showAllButton() const { return m_showAll; }
    QToolButton* header() const { return m_header; }
    std::optional<QString> hoveredID() const { return m_hoveredID; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void refreshHeader();
    void setHoveredID(const std::optional<QString>& id);

    QPointer<SSHHostDirectory> m_directory;
    UserDefaults* m_defaults;
    bool m_expanded = true;
    qreal m_fontSize = 12;
    std::optional<QString> m_hoveredID;
    QToolButton* m_header;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QToolButton* m_showAll = nullptr;
    QPointer<QVariantAnimation> m_animation;
};
