#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillora"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillora"));
    window.resize(1100, 720);
    window.show();
    return QApplication::exec();
}
