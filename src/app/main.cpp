#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("DAZ"));
    QApplication::setApplicationName(QStringLiteral("DAZ_SUITE"));
    QLabel placeholder(QStringLiteral("DAZ Suite"));
    placeholder.show();
    return app.exec();
}
