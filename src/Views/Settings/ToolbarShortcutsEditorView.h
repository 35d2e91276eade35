#pragma once

#include "Models/PinnedShortcut.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class Clock;
class ClockTimer;
class CustomShortcutStore;
class QComboBox;
class QLabel;
class QToolButton;

// The upper half of the Shortcuts tab: the three toolbar slots. Each slot's picker offers
// "(None)", the built-in shortcuts and the custom shortcuts that no other slot holds; the
// counter reads "2/3". A refused choice shows "Already pinned in another slot" under its slot
// for 2 seconds (a newer message replaces it; a successful choice clears it at once).
class ToolbarShortcutsEditorView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString refusalMessage = QStringLiteral("Already pinned in another slot");
    static constexpr int slotCount = 3;

    ToolbarShortcutsEditorView(CustomShortcutStore* store, Clock* clock, QWidget* parent = nullptr);
    ~ToolbarShortcutsEditorView() override;

    // The choices a slot offers besides "(None)", in order, for its current entry.
    QList<ShortcutAction> availableBuiltins(const std::optional<PinnedShortcut>& current) const;
    QList<CustomShortcut> availableCustoms(const std::optional<PinnedShortcut>& current) const;

    // Chooses for slot `index` (none for "(None)"), as the slot's picker does.
    void choose(int index, const std::optional<PinnedShortcut>& choice);
    // Shows `message` under slot `index` for 2 seconds.
    void showPinnedSlotMessage(const QString& message, int index);

    QComboBox* picker(int index) const { return m_slots[index].picker; }
    QToolButton* clearButton(int index) const { return m_slots[index].clear; }
    QLabel* messageLabel(int index) const { return m_slots[index].message; }
    QLabel* counter() const { return m_counter; }

private:
    struct Slot {
        QComboBox* picker = nullptr;
        QToolButton* clear = nullptr;
        QLabel* message = nullptr;
        QList<std::optional<PinnedShortcut>> choices;  // by picker index
    };

    std::optional<PinnedShortcut> entry(int index) const;
    void rebuild();
    void showMessage();

    QPointer<CustomShortcutStore> m_store;
    Clock* m_clock;
    QLabel* m_counter;
    Slot m_slots[slotCount];
    std::optional<QString> m_message;
    std::optional<int> m_messageRow;
    std::vector<std::unique_ptr<ClockTimer>> m_messageTimers;
};
