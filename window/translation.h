// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QTranslator>

namespace bitremap {

// The translation of the texts that screen readers speak (the controls' accessible names and
// descriptions) into locale's language, installed in the application for as long as this
// object lives. Russian is the one there is; for any other language nothing is installed and
// the texts stay English. Windows created while it is installed use it.
class Translation {
public:
    explicit Translation(const QLocale& locale);
    ~Translation();

    Translation(const Translation&) = delete;
    Translation& operator=(const Translation&) = delete;

    bool installed() const { return installed_; }

private:
    QTranslator translator_;
    bool installed_ = false;
};

} // namespace bitremap
