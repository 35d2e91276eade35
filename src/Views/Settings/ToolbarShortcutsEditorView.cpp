#include "Views/Settings/ToolbarShortcutsEditorView.h"

#include "Platform/Clock.h"
#include "Services/CustomShortcutStore.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromePaletteWatcher.h"
#include "Views/Chrome/ChromeSymbol.h"
#include "Views/Settings/SettingsForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace {

QString choiceTitle(const QString& title, const QString& symbol)
{
    const QString shown = ChromeLabel::displayedText(title);
    return symbol.isEmpty() ? shown : shown + QStringLiteral(" (") + symbol + QLatin1Char(')');
}

void addHeading(QComboBox* box, const QString& text)
{
    box->addItem(text);
    if (auto* model = qobject_cast<QStandardItemModel*>(box->model())) {
        QStandardItem* item = model->item(box->count() - 1);
        item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
}

} // namespace

ToolbarShortcutsEditorView::ToolbarShortcutsEditorView(CustomShortcutStore* store, Clock* clock, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_clock(clock ? clock : &Clock::system())
    , m_counter(new QLabel(this))
{
    setObjectName(QStringLiteral("settings-toolbar-shortcuts"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Toolbar Shortcuts"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    m_counter->setObjectName(QStringLiteral("settings-pinned-count"));
    header->addWidget(m_counter);
    layout->addLayout(header);
    layout->addWidget(SettingsForm::caption(
        QStringLiteral("Choose up to 3 shortcuts to show in the toolbar for quick access."), this));

    for (int index = 0; index < slotCount; ++index) {
        Slot& slot = m_slots[index];
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* label = new QLabel(QStringLiteral("Slot %1").arg(index + 1), this);
        label->setFixedWidth(44);
        row->addWidget(label);
        slot.picker = new QComboBox(this);
        slot.picker->setObjectName(QStringLiteral("settings-pinned-slot-%1").arg(index + 1));
        slot.picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        row->addWidget(slot.picker);
        slot.clear = new QToolButton(this);
        slot.clear->setObjectName(QStringLiteral("settings-pinned-clear-%1").arg(index + 1));
        slot.clear->setAutoRaise(true);
        slot.clear->setToolTip(QStringLiteral("Clear this slot"));
        slot.clear->setAccessibleName(QStringLiteral("Clear this slot"));
        row->addWidget(slot.clear);
        row->addStretch(1);
        layout->addLayout(row);
        slot.message = new QLabel(this);
        slot.message->setObjectName(QStringLiteral("settings-pinned-message-%1").arg(index + 1));
        QPalette palette = slot.message->palette();
        palette.setColor(QPalette::WindowText, QColor(Qt::red));
        slot.message->setPalette(palette);
        slot.message->hide();
        layout->addWidget(slot.message);

        connect(slot.picker, &QComboBox::activated, this, [this, index](int chosen) {
            const Slot& slot = m_slots[index];
            if (chosen >= 0 && chosen < slot.choices.size())
                choose(index, slot.choices[chosen]);
        });
        connect(slot.clear, &QToolButton::clicked, this, [this, index] {
            if (m_store)
                m_store->removePinnedSlot(index);
        });
    }
    if (m_store) {
        connect(m_store, &CustomShortcutStore::pinnedChanged, this, &ToolbarShortcutsEditorView::rebuild);
        connect(m_store, &CustomShortcutStore::shortcutsChanged, this, &ToolbarShortcutsEditorView::rebuild);
    }
    rebuild();
    // The clear buttons' symbols are drawn in the colours of the theme.
    ChromePaletteWatcher::whenChanged(this, [this] { rebuild(); });
}

ToolbarShortcutsEditorView::~ToolbarShortcutsEditorView() = default;

std::optional<PinnedShortcut> ToolbarShortcutsEditorView::entry(int index) const
{
    const QList<PinnedShortcut> pinned = m_store ? m_store->pinned() : QList<PinnedShortcut>();
    if (index < pinned.size())
        return pinned[index];
    return std::nullopt;
}

QList<ShortcutAction> ToolbarShortcutsEditorView::availableBuiltins(const std::optional<PinnedShortcut>& current) const
{
    const QList<PinnedShortcut> pinned = m_store ? m_store->pinned() : QList<PinnedShortcut>();
    QList<ShortcutAction> result;
    for (const ShortcutAction& action : ShortcutAction::builtins()) {
        const PinnedShortcut value = PinnedShortcut::builtin(action.kind);
        if (value == current || !pinned.contains(value))
            result.append(action);
    }
    return result;
}

QList<CustomShortcut> ToolbarShortcutsEditorView::availableCustoms(const std::optional<PinnedShortcut>& current) const
{
    if (!m_store)
        return {};
    const QList<PinnedShortcut> pinned = m_store->pinned();
    QList<CustomShortcut> result;
    for (const CustomShortcut& shortcut : m_store->shortcuts()) {
        const PinnedShortcut value = PinnedShortcut::custom(shortcut.id);
        if (value == current || !pinned.contains(value))
            result.append(shortcut);
    }
    return result;
}

void ToolbarShortcutsEditorView::choose(int index, const std::optional<PinnedShortcut>& choice)
{
    if (!m_store || choice == entry(index))
        return;
    if (m_store->updatePinnedSlot(index, choice)) {
        m_message.reset();
        m_messageRow.reset();
        showMessage();
    } else {
        showPinnedSlotMessage(refusalMessage, index);
        rebuild();  // the picker goes back to what the slot holds
    }
}

void ToolbarShortcutsEditorView::showPinnedSlotMessage(const QString& message, int index)
{
    m_message = message;
    m_messageRow = index;
    showMessage();
    // Drop the timers that have done their work.
    std::erase_if(m_messageTimers, [](const std::unique_ptr<ClockTimer>& timer) { return !timer->isActive(); });
    std::unique_ptr<ClockTimer> timer = m_clock->createTimer();
    timer->setSingleShot(true);
    timer->setCallback([this, message, index] {
        if (m_message == message && m_messageRow == index) {
            m_message.reset();
            m_messageRow.reset();
            showMessage();
        }
    });
    timer->start(std::chrono::seconds(2));
    m_messageTimers.push_back(std::move(timer));
}

void ToolbarShortcutsEditorView::showMessage()
{
    for (int index = 0; index < slotCount; ++index) {
        QLabel* label = m_slots[index].message;
        const bool shown = m_message && m_messageRow == index;
        label->setText(shown ? *m_message : QString());
        label->setVisible(shown);
    }
}

void ToolbarShortcutsEditorView::rebuild()
{
    const QList<PinnedShortcut> pinned = m_store ? m_store->pinned() : QList<PinnedShortcut>();
    const QList<CustomShortcut> customs = m_store ? m_store->shortcuts() : QList<CustomShortcut>();
    m_counter->setText(QStringLiteral("%1/%2").arg(pinned.size()).arg(slotCount));
    const ChromePalette& colours = ChromePalette::current();
    for (int index = 0; index < slotCount; ++index) {
        Slot& slot = m_slots[index];
        const std::optional<PinnedShortcut> current = entry(index);
        const QSignalBlocker blocker(slot.picker);
        slot.picker->clear();
        slot.choices.clear();
        const auto add = [&](const QString& text, const std::optional<PinnedShortcut>& value) {
            slot.picker->addItem(text);
            slot.choices.append(value);
        };
        const auto heading = [&](const QString& text) {
            addHeading(slot.picker, text);
            slot.choices.emplaceBack();
        };
        add(QStringLiteral("(None)"), std::nullopt);
        int selected = 0;
        const QList<ShortcutAction> builtins = availableBuiltins(current);
        if (!builtins.isEmpty()) {
            heading(QStringLiteral("Built-in Shortcuts"));
            for (const ShortcutAction& action : builtins) {
                const PinnedShortcut value = PinnedShortcut::builtin(action.kind);
                if (value == current)
                    selected = slot.picker->count();
                add(choiceTitle(action.title, action.symbol), value);
            }
        }
        const QList<CustomShortcut> available = availableCustoms(current);
        if (!available.isEmpty()) {
            heading(QStringLiteral("Custom Shortcuts"));
            for (const CustomShortcut& shortcut : available) {
                const PinnedShortcut value = PinnedShortcut::custom(shortcut.id);
                if (value == current)
                    selected = slot.picker->count();
                add(choiceTitle(shortcut.name, shortcut.chord ? shortcut.chord->displayTitle() : QString()), value);
            }
        }
        if (current && selected == 0) {
            // A slot whose custom shortcut is gone: shown as the toolbar shows it, not offered.
            addHeading(slot.picker, current->resolvedTitle(customs));
            slot.choices.append(current);
            selected = slot.picker->count() - 1;
        }
        slot.picker->setCurrentIndex(selected);
        slot.clear->setEnabled(current.has_value());
        slot.clear->setIcon(ChromeSymbol::icon(ChromeSymbol::Name::xmark,
                                               current ? colours.secondaryText() : colours.tertiaryText(), 12));
    }
}
