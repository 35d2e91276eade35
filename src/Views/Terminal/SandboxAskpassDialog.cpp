#include "Views/Terminal/SandboxAskpassDialog.h"

#include "Views/Chrome/ChromeLabel.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

SandboxAskpassDialog::SandboxAskpassDialog(const SandboxAskpassRequest& request, QWidget* parent)
    : QDialog(parent)
{
    const bool isConfirmation = request.kind == SandboxAskpassRequest::Kind::Confirm;

    auto* layout = new QVBoxLayout(this);

    m_message = new QLabel(isConfirmation ? tr("ssh is asking for confirmation") : tr("ssh is asking for input"), this);
    m_message->setTextFormat(Qt::PlainText);
    QFont bold = m_message->font();
    bold.setBold(true);
    m_message->setFont(bold);
    layout->addWidget(m_message);

    m_informative = new QLabel(ChromeLabel::displayedText(request.prompt.trimmed(), ChromeLabel::LineFeeds::kept), this);
    m_informative->setTextFormat(Qt::PlainText);
    m_informative->setWordWrap(true);
    m_informative->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_informative);

    if (!isConfirmation) {
        m_field = new QLineEdit(this);
        m_field->setFixedSize(300, 24);
        if (request.kind == SandboxAskpassRequest::Kind::Secret) {
            m_field->setEchoMode(QLineEdit::Password);
            m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                         | Qt::ImhNoAutoUppercase);
        } else {
            m_field->setPlaceholderText(tr("yes"));
        }
        layout->addWidget(m_field);
    }

    auto* buttons = new QDialogButtonBox(this);
    m_acceptButton = buttons->addButton(isConfirmation ? tr("Allow") : tr("OK"), QDialogButtonBox::AcceptRole);
    m_rejectButton = buttons->addButton(isConfirmation ? tr("Deny") : tr("Cancel"), QDialogButtonBox::RejectRole);
    m_acceptButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    if (m_field)
        setFocusProxy(m_field);
}

SandboxAskpassDialog::~SandboxAskpassDialog() = default;

SandboxAskpassDialog* SandboxAskpassDialog::ask(const SandboxAskpassRequest& request, QWidget* window, AnswerHandler answered)
{
    auto* dialog = new SandboxAskpassDialog(request, window ? window->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // A dialog that goes away with its window without being answered counts as cancelled, so
    // the waiting script is not left without a reply.
    auto handler = std::make_shared<AnswerHandler>(std::move(answered));
    connect(dialog, &QDialog::finished, dialog, [dialog, handler](int) {
        if (const AnswerHandler answered = std::exchange(*handler, nullptr))
            answered(dialog->answer());
    });
    connect(dialog, &QObject::destroyed, dialog, [handler] {
        if (const AnswerHandler answered = std::exchange(*handler, nullptr))
            answered(std::nullopt);
    });
    dialog->show();
    if (dialog->m_field)
        dialog->m_field->setFocus(Qt::OtherFocusReason);
    return dialog;
}

QString SandboxAskpassDialog::messageText() const
{
    return m_message->text();
}

QString SandboxAskpassDialog::informativeText() const
{
    return m_informative->text();
}

void SandboxAskpassDialog::done(int result)
{
    if (result == QDialog::Accepted)
        m_answer = m_field ? m_field->text() : QString();
    else
        m_answer.reset();
    // A secret does not stay in the field once it was taken.
    if (m_field)
        m_field->clear();
    QDialog::done(result);
}
