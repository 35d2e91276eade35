#include "Views/SSH/ConnectToHostView.h"

#include "Services/Remote/SSHHostDirectory.h"
#include "Services/Remote/ShellWords.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeTint.h"
#include "Views/SSH/HostSymbols.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int commandRole = Qt::UserRole + 1;

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void setColor(QWidget* widget, ChromePalette::Role color)
{
    ChromeTint::setColor(widget, QPalette::WindowText, color);
}

// The fixed-width system font at `scale` times the size of `base`.
QFont monospaced(const QFont& base, double scale = 1.0)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * scale);
    else
        font.setPixelSize(std::max(1, qRound(base.pixelSize() * scale)));
    return font;
}

// One row of the list: the source's picture, the name over its detail, the source's label.
QWidget* makeRow(const SSHHostEntry& entry, QWidget* parent)
{
    const bool recent = entry.source == SSHHostEntry::Source::recent;
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("connect-host-row-") + entry.name);
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* icon = new QLabel(row);
    ChromeTint::setPixmap(icon, [recent] {
        const ChromePalette& chrome = ChromePalette::current();
        return HostSymbols::icon(recent ? HostSymbols::Name::clock : HostSymbols::Name::serverRack,
                                 recent ? chrome.secondaryText() : chrome.remoteBadge(), 14)
            .pixmap(14, 14);
    });
    icon->setFixedWidth(16);
    auto* name = plainLabel(ChromeLabel::displayedText(entry.name), row);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(name);
    if (entry.detail) {
        auto* detail = new ChromeLabel(monospaced(row->font(), 0.85), &ChromePalette::secondaryText, 1, row);
        detail->setElideMode(Qt::ElideMiddle);
        detail->setText(*entry.detail);
        texts->addWidget(detail);
    }
    auto* source = plainLabel(recent ? QStringLiteral("Recent") : QStringLiteral("ssh config"), row);
    QFont sourceFont = source->font();
    sourceFont.setPointSizeF(sourceFont.pointSizeF() * 0.8);
    source->setFont(sourceFont);
    setColor(source, &ChromePalette::tertiaryText);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(8);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    layout->addWidget(source, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

ConnectToHostView::ConnectToHostView(SSHHostDirectory* directory, QWidget* parent)
    : QDialog(parent)
    , m_directory(directory)
{
    setObjectName(QStringLiteral("connect-to-host-sheet"));
    setWindowTitle(QStringLiteral("Connect to Host"));
    setWindowModality(Qt::WindowModal);

    auto* title = plainLabel(QStringLiteral("Connect to Host"), this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);

    m_query = new QLineEdit(this);
    m_query->setObjectName(QStringLiteral("connect-host-field"));
    m_query->setPlaceholderText(QStringLiteral("Host alias, user@host, or a command"));
    m_query->setFont(monospaced(font()));
    m_query->installEventFilter(this);
    connect(m_query, &QLineEdit::textChanged, this, &ConnectToHostView::queryChanged);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("connect-host-list"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumHeight(180);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!m_refreshing && item)
            setSelection(item->data(commandRole).toString());
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const QString command = item->data(commandRole).toString();
        for (const SSHHostEntry& entry : filteredEntries()) {
            if (entry.launchCommand == command) {
                connectEntry(entry);
                return;
            }
        }
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QListWidgetItem* item = m_list->itemAt(at);
        if (!item)
            return;
        const QString command = item->data(commandRole).toString();
        std::optional<SSHHostEntry> entry;
        for (const SSHHostEntry& candidate : filteredEntries()) {
            if (candidate.launchCommand == command)
                entry = candidate;
        }
        if (!entry)
            return;
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const SSHHostEntry chosen = *entry;
        menu->addAction(QStringLiteral("Connect"), this, [this, chosen] { connectEntry(chosen); });
        if (chosen.source == SSHHostEntry::Source::recent) {
            menu->addAction(QStringLiteral("Remove from Recents"), this, [this, command] {
                if (m_directory)
                    m_directory->removeRecent(command);
            });
        }
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });

    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("connect-host-empty"));
    empty->setMinimumHeight(120);
    m_emptyTitle = plainLabel(QString(), empty);
    m_emptyTitle->setObjectName(QStringLiteral("connect-host-empty-title"));
    auto* emptyCaption = plainLabel(QStringLiteral("Hosts you connect to appear here, along with the aliases in ~/.ssh/config."), empty);
    emptyCaption->setWordWrap(true);
    setColor(emptyCaption, &ChromePalette::secondaryText);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->setSpacing(4);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addWidget(emptyCaption);
    emptyLayout->addStretch(1);

    m_content = new QStackedWidget(this);
    m_content->addWidget(m_list);
    m_content->addWidget(empty);

    auto* hint = plainLabel(QStringLiteral("Opens in a new session"), this);
    setColor(hint, &ChromePalette::secondaryText);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("connect-host-cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &ConnectToHostView::reject);
    m_connectButton = new QPushButton(QStringLiteral("Connect"), this);
    m_connectButton->setObjectName(QStringLiteral("connect-host-connect"));
    // Return is handled by the field alone; as a default button too, Qt would click Connect for
    // the same key press and connect twice.
    m_connectButton->setAutoDefault(false);
    m_connectButton->setDefault(false);
    connect(m_connectButton, &QPushButton::clicked, this, &ConnectToHostView::connectSelectionOrInput);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(hint);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_connectButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(m_query);
    layout->addWidget(m_content);
    layout->addLayout(buttons);
    setFixedWidth(480);

    if (m_directory) {
        connect(m_directory, &SSHHostDirectory::recentsChanged, this, &ConnectToHostView::refresh, Qt::QueuedConnection);
        connect(m_directory, &SSHHostDirectory::configHostsChanged, this, &ConnectToHostView::refresh,
                Qt::QueuedConnection);
    }
    refresh();
}

ConnectToHostView::~ConnectToHostView() = default;

QList<SSHHostEntry> ConnectToHostView::filteredEntries() const
{
    return m_directory ? m_directory->entries(m_query->text()) : QList<SSHHostEntry>{};
}

std::optional<SSHHostEntry> ConnectToHostView::selectedEntry() const
{
    if (!m_selection)
        return std::nullopt;
    for (const SSHHostEntry& entry : filteredEntries()) {
        if (entry.launchCommand == *m_selection)
            return entry;
    }
    return std::nullopt;
}

void ConnectToHostView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_directory)
        m_directory->reloadConfiguration();
    refresh();
    selectFirst();
    m_query->setFocus();
}

void ConnectToHostView::queryChanged()
{
    refresh();
    selectFirst();
}

void ConnectToHostView::selectFirst()
{
    const QList<SSHHostEntry> entries = filteredEntries();
    setSelection(entries.isEmpty() ? std::nullopt : std::optional<QString>(entries.first().launchCommand));
}

void ConnectToHostView::setSelection(const std::optional<QString>& selection)
{
    m_selection = selection;
    m_refreshing = true;
    QListWidgetItem* current = nullptr;
    for (int i = 0; i < m_list->count(); ++i) {
        if (selection && m_list->item(i)->data(commandRole).toString() == *selection)
            current = m_list->item(i);
    }
    m_list->setCurrentItem(current);
    if (current)
        m_list->scrollToItem(current);
    m_refreshing = false;
    m_connectButton->setEnabled(selectedEntry() || SSHHostDirectory::launchCommand(m_query->text()));
}

void ConnectToHostView::refresh()
{
    const QList<SSHHostEntry> entries = filteredEntries();
    m_refreshing = true;
    m_list->clear();
    for (const SSHHostEntry& entry : entries) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(commandRole, entry.launchCommand);
        item->setData(Qt::AccessibleTextRole, ChromeLabel::displayedText(entry.name));
        QWidget* row = makeRow(entry, m_list);
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    m_refreshing = false;
    if (entries.isEmpty()) {
        m_content->setCurrentIndex(1);
        const std::optional<QString> command = SSHHostDirectory::launchCommand(m_query->text());
        if (command) {
            m_emptyTitle->setText(QStringLiteral("Return runs ") + ChromeLabel::displayedText(*command));
            m_emptyTitle->setFont(monospaced(font()));
        } else {
            m_emptyTitle->setText(QStringLiteral("No saved hosts yet."));
            m_emptyTitle->setFont(font());
        }
    } else {
        m_content->setCurrentIndex(0);
    }
    setSelection(m_selection);
}

void ConnectToHostView::moveSelection(int by)
{
    const QList<SSHHostEntry> entries = filteredEntries();
    if (entries.isEmpty())
        return;
    qsizetype position = -1;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (m_selection && entries[i].launchCommand == *m_selection) {
            position = i;
            break;
        }
    }
    if (position < 0)
        position = by > 0 ? -1 : entries.size();
    position = std::clamp<qsizetype>(position + by, 0, entries.size() - 1);
    setSelection(entries[position].launchCommand);
}

void ConnectToHostView::connectSelectionOrInput()
{
    if (const std::optional<SSHHostEntry> entry = selectedEntry()) {
        connectEntry(*entry);
        return;
    }
    const std::optional<QString> command = SSHHostDirectory::launchCommand(m_query->text());
    if (!command)
        return;
    const QStringList words = ShellWords::split(m_query->text());
    finish(*command, words.size() == 1 ? words.first() : *command);
}

void ConnectToHostView::connectEntry(const SSHHostEntry& entry)
{
    finish(entry.launchCommand, entry.name);
}

void ConnectToHostView::finish(const QString& command, const QString& name)
{
    if (m_finished)
        return;
    m_finished = true;
    if (onConnect)
        onConnect(command, name);
}

bool ConnectToHostView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_query && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            moveSelection(1);
            return true;
        case Qt::Key_Up:
            moveSelection(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!key->isAutoRepeat())
                connectSelectionOrInput();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ConnectToHostView::reject()
{
    if (onCancel)
        onCancel();
}
