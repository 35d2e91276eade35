#include "Views/Settings/CustomShortcutsEditorView.h"

#include "Services/CustomShortcutStore.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Settings/SettingsForm.h"
#include "Views/Settings/ShortcutRecorderField.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The command as a row shows it: at most two lines.
QString twoLines(const QString& command)
{
    const QStringList lines = command.split(QLatin1Char('\n'));
    if (lines.size() <= 2)
        return command;
    return lines[0] + QLatin1Char('\n') + lines[1] + QStringLiteral("…");
}

QWidget* shortcutRow(const CustomShortcut& shortcut, QWidget* parent, const std::function<void()>& onDelete)
{
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("settings-custom-row"));
    row->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = new QLabel(ChromeLabel::displayedText(shortcut.name), row);
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("settings-custom-row-name"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    texts->addWidget(name);
    texts->addWidget(SettingsForm::caption(twoLines(shortcut.command), row, QStringLiteral("settings-custom-row-command")));
    layout->addLayout(texts, 1);
    if (shortcut.chord) {
        auto* chord = new QLabel(shortcut.chord->displayTitle(), row);
        chord->setObjectName(QStringLiteral("settings-custom-row-chord"));
        chord->setTextFormat(Qt::PlainText);
        layout->addWidget(chord, 0, Qt::AlignTop);
    }
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("settings-custom-row-delete"));
    remove->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete")));
    if (remove->icon().isNull())
        remove->setText(QStringLiteral("Delete"));
    remove->setAccessibleName(QStringLiteral("Delete"));
    remove->setAutoRaise(true);
    QObject::connect(remove, &QToolButton::clicked, row, onDelete);
    layout->addWidget(remove, 0, Qt::AlignTop);
    return row;
}

} // namespace

CustomShortcutsEditorView::CustomShortcutsEditorView(CustomShortcutStore* store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_list(new QWidget(this))
    , m_listLayout(new QVBoxLayout(m_list))
    , m_name(new QLineEdit(this))
    , m_command(new QLineEdit(this))
    , m_recorder(new ShortcutRecorderField(this))
    , m_error(new QLabel(this))
    , m_clear(new QPushButton(QStringLiteral("Clear"), this))
    , m_add(new QPushButton(QStringLiteral("Add Shortcut"), this))
{
    setObjectName(QStringLiteral("settings-custom-shortcuts"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_list->setObjectName(QStringLiteral("settings-custom-list"));
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(10);
    layout->addWidget(m_list);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    auto* form = new QVBoxLayout;
    form->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Add Shortcut"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    form->addWidget(title);
    m_name->setObjectName(QStringLiteral("settings-custom-name"));
    m_name->setPlaceholderText(QStringLiteral("Shortcut name"));
    form->addWidget(m_name);
    m_command->setObjectName(QStringLiteral("settings-custom-command"));
    m_command->setPlaceholderText(QStringLiteral("Command"));
    form->addWidget(m_command);
    form->addWidget(new QLabel(QStringLiteral("Keyboard Shortcut (Optional)"), this));
    m_recorder->setObjectName(QStringLiteral("settings-custom-chord"));
    m_recorder->setFixedHeight(40);
    form->addWidget(m_recorder);
    m_error->setObjectName(QStringLiteral("settings-custom-error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::WindowText, QColor(Qt::red));
    m_error->setPalette(palette);
    m_error->hide();
    form->addWidget(m_error);
    auto* buttons = new QHBoxLayout;
    m_clear->setObjectName(QStringLiteral("settings-custom-clear"));
    m_add->setObjectName(QStringLiteral("settings-custom-add"));
    m_add->setDefault(false);
    m_add->setAutoDefault(false);
    m_clear->setAutoDefault(false);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    buttons->addWidget(m_add);
    form->addLayout(buttons);
    layout->addLayout(form);

    connect(m_name, &QLineEdit::textChanged, this, &CustomShortcutsEditorView::updateAddButton);
    connect(m_command, &QLineEdit::textChanged, this, &CustomShortcutsEditorView::updateAddButton);
    connect(m_add, &QPushButton::clicked, this, &CustomShortcutsEditorView::addShortcut);
    connect(m_clear, &QPushButton::clicked, this, &CustomShortcutsEditorView::clearForm);
    if (m_store)
        connect(m_store, &CustomShortcutStore::shortcutsChanged, this, &CustomShortcutsEditorView::rebuildList);
    rebuildList();
    updateAddButton();
}

CustomShortcutsEditorView::~CustomShortcutsEditorView() = default;

bool CustomShortcutsEditorView::canAddShortcut() const
{
    return !m_name->text().trimmed().isEmpty() && !m_command->text().trimmed().isEmpty();
}

void CustomShortcutsEditorView::addShortcut()
{
    if (!m_store || !canAddShortcut())
        return;
    const auto result = m_store->addShortcut(m_name->text(), m_command->text(), m_recorder->chord());
    if (const auto* error = std::get_if<ShortcutStoreError>(&result)) {
        m_error->setText(ShortcutStoreErrors::errorDescription(*error));
        m_error->show();
        return;
    }
    clearForm();
}

void CustomShortcutsEditorView::clearForm()
{
    m_name->clear();
    m_command->clear();
    m_recorder->setChord(std::nullopt);
    m_error->clear();
    m_error->hide();
}

void CustomShortcutsEditorView::updateAddButton()
{
    m_add->setEnabled(canAddShortcut());
}

void CustomShortcutsEditorView::rebuildList()
{
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QList<CustomShortcut> shortcuts = m_store ? m_store->shortcuts() : QList<CustomShortcut>();
    if (shortcuts.isEmpty()) {
        auto* empty = SettingsForm::caption(QStringLiteral("No custom shortcuts yet."), m_list,
                                            QStringLiteral("settings-custom-empty"));
        m_listLayout->addWidget(empty);
        return;
    }
    for (const CustomShortcut& shortcut : shortcuts) {
        const QUuid id = shortcut.id;
        m_listLayout->addWidget(shortcutRow(shortcut, m_list, [this, id] {
            if (m_store)
                m_store->deleteShortcut(id);
        }));
    }
}
