#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brisko-desk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRISKO_VERSION));
    app.setQuitOnLastWindowClosed(false);
    return app.exec();
}
