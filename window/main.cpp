// SPDX-License-Identifier: MIT
#include "window/application.h"
#include "window/main_window.h"
#include "window/session_end.h"

#include <QIcon>

int main(int argc, char* argv[]) {
    bitremap::Application application(argc, argv);
    bitremap::Application::setWindowIcon(QIcon(QStringLiteral(":/bitremap.svg")));
    bitremap::TForm1 Form1;
    bitremap::SessionEnd sessionEnd([&Form1] { Form1.SaveTable(); });
    Form1.show();
    return bitremap::Application::exec();
}
