// SPDX-License-Identifier: MIT
#include "window/translation.h"

#include <QCoreApplication>

namespace bitremap {

// qt_add_translations puts the compiled translations below :/i18n, as bitremap_LANGUAGE.qm.
Translation::Translation(const QLocale& locale) {
    installed_ = translator_.load(locale, QStringLiteral("bitremap"), QStringLiteral("_"),
                                  QStringLiteral(":/i18n")) &&
                 QCoreApplication::installTranslator(&translator_);
}

Translation::~Translation() {
    if (installed_)
        QCoreApplication::removeTranslator(&translator_);
}

} // namespace bitremap
