#include "Platform/Pty/PtyProcess.h"
#include "Platform/TerminalView/LocalProcessTerminalView.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QProcessEnvironment>

#include <cstdio>

namespace {

// Until the main window exists: one login shell in one terminal, the window titled after it.
class ShellView final : public LocalProcessTerminalView {
public:
    using LocalProcessTerminalView::LocalProcessTerminalView;

protected:
    void titleChanged(const QString& title) override
    {
        window()->setWindowTitle(title.isEmpty() ? QStringLiteral("Quillora") : title + QStringLiteral(" — Quillora"));
    }
    void processTerminated(std::optional<int> waitStatus) override
    {
        Q_UNUSED(waitStatus)
        window()->close();
    }
};

QStringList shellEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    environment.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    QStringList entries = environment.toStringList();
    entries.sort();
    return entries;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillora"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillora"));
    auto* terminal = new ShellView(std::make_unique<PtyProcess>());
    window.setCentralWidget(terminal);
    window.resize(1100, 720);
    window.show();
    terminal->setFocus();

    QString error;
    if (!terminal->startProcess(QStringLiteral("/bin/zsh"), {QStringLiteral("-il")}, shellEnvironment(), QDir::homePath(),
                                QStringLiteral("-zsh"), &error)) {
        std::fprintf(stderr, "Could not start /bin/zsh: %s\n", qUtf8Printable(error));
        return 1;
    }
    return QApplication::exec();
}
