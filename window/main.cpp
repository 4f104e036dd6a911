// SPDX-License-Identifier: MIT
#include "window/application.h"
#include "window/main_window.h"
#include "window/session_end.h"

#include <QIcon>

int main(int argc, char* argv[]) {
    // The program reads no argument, and Qt is handed none either: only the program's name, so
    // that options of Qt's own such as -qwindowtitle or -qwindowgeometry change nothing.
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {qtArgc > 0 ? argv[0] : nullptr, nullptr};
    bitremap::Application application(qtArgc, qtArgv);
    bitremap::Application::setWindowIcon(QIcon(QStringLiteral(":/bitremap.svg")));
    // The window's historical name, as main_window.h tells.
    bitremap::TForm1 Form1; // NOLINT(readability-identifier-naming)
    bitremap::SessionEnd sessionEnd([&Form1] { Form1.SaveTable(); });
    Form1.show();
    return sessionEnd.Run();
}
