// The editor: creates its windows, shows the main one and runs until it is closed.

#include "ui/UMain.h"
#include "ui/forms.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brenvik"));
    QApplication::setApplicationVersion(QStringLiteral("0.01"));
    brenvik::ui::Forms forms;
    brenvik::ui::MainFrm->show();
    return QApplication::exec();
}
