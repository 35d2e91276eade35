#pragma once

#include "Services/SandboxAskpassRequest.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The question of an askpass request as a small dialog.
//
//   message      "ssh is asking for confirmation" (confirm) or "ssh is asking for input"
//   informative  the prompt, trimmed, shown as plain text with control and bidi characters
//                escaped (the prompt may come from the remote server)
//   field        secret: a masked field; text: a plain field with the placeholder "yes";
//                confirm: none. It has the focus when the dialog opens.
//   buttons      confirm: "Allow" and "Deny"; otherwise "OK" and "Cancel"; the first is the
//                default button, Escape and closing the window count as the second.
//
// The answer is the field's text (empty without a field) after the first button, and absent
// after anything else.
class SandboxAskpassDialog final : public QDialog {
    Q_OBJECT

public:
    using AnswerHandler = std::function<void(const std::optional<QString>&)>;

    explicit SandboxAskpassDialog(const SandboxAskpassRequest& request, QWidget* parent = nullptr);
    ~SandboxAskpassDialog() override;

    // Opens a dialog for `request` without waiting: modal to `window` when given, to the whole
    // application otherwise. Calls `answered` once when it closes (with no answer when it is
    // destroyed unanswered, as with its window); the dialog deletes itself.
    static SandboxAskpassDialog* ask(const SandboxAskpassRequest& request, QWidget* window, AnswerHandler answered);

    // The answer once the dialog has finished; absent before, and when cancelled or denied.
    std::optional<QString> answer() const { return m_answer; }

    QString messageText() const;
    QString informativeText() const;
    QLineEdit* answerField() const { return m_field; } // null for a confirmation
    QPushButton* acceptButton() const { return m_acceptButton; }
    QPushButton* rejectButton() const { return m_rejectButton; }

    void done(int result) override;

private:
    QLabel* m_message = nullptr;
    QLabel* m_informative = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_acceptButton = nullptr;
    QPushButton* m_rejectButton = nullptr;
    std::optional<QString> m_answer;
};
