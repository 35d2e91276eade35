#include "Views/SSH/ConnectToHostView.h"

#include "Services/Remote/SSHHostDirectory.h"
#include "Services/Remote/ShellWords.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ConnectToHostView::ConnectToHostView(SSHHostDirectory* directory, QWidget* parent)
    : QDialog(parent)
    , m_directory(directory)
{
    setObjectName(QStringLiteral("connect-to-host-sheet"));
    setWindowTitle(QStringLiteral("Connect to Host"));
    setWindowModality(Qt::WindowModal);

    auto* prompt = new QLabel(QStringLiteral("Connect to Host"), this);
    prompt->setTextFormat(Qt::PlainText);
    QFont titleFont = prompt->font();
    titleFont.setWeight(QFont::DemiBold);
    prompt->setFont(titleFont);

    m_destination = new QLineEdit(this);
    m_destination->setObjectName(QStringLiteral("connect-destination-field"));
    m_destination->setPlaceholderText(QStringLiteral("user@host"));

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_connectButton = buttons->addButton(QStringLiteral("Connect"), QDialogButtonBox::AcceptRole);
    m_connectButton->setDefault(true);
    m_connectButton->setEnabled(false);
    connect(m_destination, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_connectButton->setEnabled(launchCommand(text).has_value()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &ConnectToHostView::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        const QString destination = m_destination->text().trimmed();
        const std::optional<QString> command = launchCommand(destination);
        if (command && onConnect)
            onConnect(*command, destination);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_destination);
    layout->addWidget(buttons);
    resize(380, sizeHint().height());
}

ConnectToHostView::~ConnectToHostView() = default;

std::optional<QString> ConnectToHostView::launchCommand(const QString& destination)
{
    const QString trimmed = destination.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('-')))
        return std::nullopt;
    return QStringLiteral("ssh ") + ShellWords::quoted(trimmed);
}

void ConnectToHostView::reject()
{
    if (onCancel)
        onCancel();
}
