#include "Platform/Base64.h"
#include "Services/SandboxAskpassPresenter.h"
#include "Views/Terminal/SandboxAskpassDialog.h"
#include "support/ScopedSandbox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Kind = SandboxAskpassRequest::Kind;

namespace {

SandboxAskpassRequest request(Kind kind, const QString& prompt = QStringLiteral("Password: "))
{
    SandboxAskpassRequest made;
    made.kind = kind;
    made.prompt = prompt;
    made.replyPath = QStringLiteral("/nonexistent/qx-askpass.abcdefgh");
    return made;
}

TEST(SandboxAskpassDialogTest, ShowsWhatEachKindAsks)
{
    const struct {
        Kind kind;
        const char* message;
        bool hasField;
        QLineEdit::EchoMode echo;
        const char* placeholder;
        const char* accept;
        const char* reject;
    } cases[] = {
        {Kind::Secret, "ssh is asking for input", true, QLineEdit::Password, "", "OK", "Cancel"},
        {Kind::Text, "ssh is asking for input", true, QLineEdit::Normal, "yes", "OK", "Cancel"},
        {Kind::Confirm, "ssh is asking for confirmation", false, QLineEdit::Normal, "", "Allow", "Deny"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.message);
        SandboxAskpassDialog dialog(request(row.kind));
        EXPECT_EQ(dialog.messageText(), QString::fromLatin1(row.message));
        EXPECT_EQ(dialog.acceptButton()->text(), QString::fromLatin1(row.accept));
        EXPECT_EQ(dialog.rejectButton()->text(), QString::fromLatin1(row.reject));
        EXPECT_TRUE(dialog.acceptButton()->isDefault());
        ASSERT_EQ(dialog.answerField() != nullptr, row.hasField);
        if (row.hasField) {
            EXPECT_EQ(dialog.answerField()->echoMode(), row.echo);
            EXPECT_EQ(dialog.answerField()->placeholderText(), QString::fromLatin1(row.placeholder));
            EXPECT_EQ(dialog.answerField()->size(), QSize(300, 24));
        }
    }
}

TEST(SandboxAskpassDialogTest, ShowsTheRemotePromptAsEscapedPlainText)
{
    // Line feeds of a multi-line prompt stay; a tab shows as a space.
    const QString prompt = QStringLiteral("  \n<b>root</b>@\u202Eevil\x1b[31m host\u0085\nOne more line\tPassword: \n ");
    SandboxAskpassDialog dialog(request(Kind::Secret, prompt));
    EXPECT_EQ(dialog.informativeText(),
              QStringLiteral("<b>root</b>@\\u{202E}evil\\u{001B}[31m host\\u{0085}\nOne more line Password:"));
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST(SandboxAskpassDialogTest, AnswersWithTheFieldOnlyThroughTheFirstButton)
{
    const struct {
        const char* what;
        Kind kind;
        std::function<void(SandboxAskpassDialog&)> finish;
        std::optional<QString> answer;
    } cases[] = {
        {"OK", Kind::Secret, [](SandboxAskpassDialog& d) { d.acceptButton()->click(); }, QStringLiteral("hunter2")},
        {"Return", Kind::Text, [](SandboxAskpassDialog& d) { QTest::keyClick(d.answerField(), Qt::Key_Return); },
         QStringLiteral("hunter2")},
        {"Cancel", Kind::Secret, [](SandboxAskpassDialog& d) { d.rejectButton()->click(); }, std::nullopt},
        {"Escape", Kind::Secret, [](SandboxAskpassDialog& d) { QTest::keyClick(d.answerField(), Qt::Key_Escape); },
         std::nullopt},
        {"closed", Kind::Text, [](SandboxAskpassDialog& d) { d.close(); }, std::nullopt},
        {"Allow", Kind::Confirm, [](SandboxAskpassDialog& d) { d.acceptButton()->click(); }, QString()},
        {"Deny", Kind::Confirm, [](SandboxAskpassDialog& d) { d.rejectButton()->click(); }, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        SandboxAskpassDialog dialog(request(row.kind));
        dialog.show();
        if (dialog.answerField())
            QTest::keyClicks(dialog.answerField(), QStringLiteral("hunter2"));
        row.finish(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.answer(), row.answer);
        if (dialog.answerField()) {
            EXPECT_TRUE(dialog.answerField()->text().isEmpty());
        }
    }
}

TEST(SandboxAskpassDialogTest, AsksModallyAndAnswersOnce)
{
    QWidget window;
    window.show();
    for (QWidget* parent : {&window, static_cast<QWidget*>(nullptr)}) {
        SCOPED_TRACE(parent ? "on a window" : "without a window");
        QList<std::optional<QString>> answers;
        QPointer<SandboxAskpassDialog> dialog = SandboxAskpassDialog::ask(
            request(Kind::Secret), parent, [&](const std::optional<QString>& answer) { answers.append(answer); });
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->parentWidget(), parent);
        EXPECT_EQ(dialog->windowModality(), parent ? Qt::WindowModal : Qt::ApplicationModal);
        EXPECT_EQ(dialog->focusWidget(), dialog->answerField());
        dialog->answerField()->setText(QStringLiteral("pw"));
        dialog->acceptButton()->click();
        // It deletes itself once closed, and its answer came once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 60000));
        EXPECT_EQ(answers, QList<std::optional<QString>>{QStringLiteral("pw")});
    }
}

TEST(SandboxAskpassDialogTest, ClosingTheWindowCancelsItsQuestion)
{
    auto window = std::make_unique<QWidget>();
    window->show();
    QList<std::optional<QString>> answers;
    SandboxAskpassDialog::ask(request(Kind::Secret), window.get(),
                              [&](const std::optional<QString>& answer) { answers.append(answer); });
    window.reset();
    EXPECT_EQ(answers, QList<std::optional<QString>>{std::nullopt});
}

TEST(SandboxAskpassDialogTest, TheDefaultPresenterRepliesWithWhatWasTyped)
{
    const ScopedSandbox sandbox;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fifo = folder.filePath(QStringLiteral("qx-askpass.abcdefgh"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    const auto parsed = SandboxAskpassRequest::parse(
        QStringLiteral("secret;qx-askpass.abcdefgh;") + QString::fromLatin1(Base64::encode("Password: ")), folder.path());
    ASSERT_TRUE(parsed);
    SandboxAskpassPresenter::present(*parsed, nullptr);

    SandboxAskpassDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<SandboxAskpassDialog*>(widget); found && found->isVisible())
            dialog = found;
    }
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->answerField(), QStringLiteral("s3cret"));
    dialog->acceptButton()->click();

    // The reply is written on another thread; wait for it to arrive.
    QByteArray received;
    const QDeadlineTimer deadline(10000);
    char buffer[64];
    while (!received.endsWith('\n') && !deadline.hasExpired()) {
        const ssize_t count = ::read(reader, buffer, sizeof buffer);
        if (count > 0)
            received.append(buffer, count);
        else
            QTest::qWait(5);
    }
    ::close(reader);
    EXPECT_EQ(received, QByteArray("1s3cret\n"));
}

} // namespace
