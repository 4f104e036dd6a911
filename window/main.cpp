// SPDX-License-Identifier: MIT
#include "window/application.h"
#include "window/main_window.h"
#include "window/session_end.h"

#include <QIcon>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The C library's allocator serves a large block from memory of its own that goes back to the
// system when the block is freed; but once such a block has been freed it raises that size up to
// the freed block's, and the room of every smaller block after it stays with the process. A line
// of megabytes is freed at every paste and every "ok", so the size stays fixed, at the library's
// first one: the pieces that a step converts stay below it.
void KeepLargeBlocksApart() {
#if defined(__GLIBC__)
    constexpr int kLargeBlock = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
#endif
}

} // namespace

int main(int argc, char* argv[]) {
    KeepLargeBlocksApart();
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
