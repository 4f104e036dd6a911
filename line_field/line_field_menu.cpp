// SPDX-License-Identifier: MIT
// The field's context menu: QLineEdit's entries.
#include "line_field/internal/line_field_model.h"
#include "line_field/line_field.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>

namespace bitremap {
namespace {

bool ShowsShortcutsInContextMenus() {
    return !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus);
}

QString WithShortcut(const char* text, QKeySequence::StandardKey key) {
    QString label = QCoreApplication::translate("QLineEdit", text);
    if (ShowsShortcutsInContextMenus())
        label += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    return label;
}

} // namespace

QMenu* LineField::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const auto add = [menu](const QString& label, const char* icon, bool enabled, auto slot) {
        QAction* action = menu->addAction(label);
        action->setEnabled(enabled);
        action->setIcon(QIcon::fromTheme(QLatin1StringView(icon)));
        QObject::connect(action, &QAction::triggered, slot);
    };
    const bool selected = hasSelectedText();
    add(WithShortcut("&Undo", QKeySequence::Undo), "edit-undo", isUndoAvailable(),
        [this] { undo(); });
    add(WithShortcut("&Redo", QKeySequence::Redo), "edit-redo", isRedoAvailable(),
        [this] { redo(); });
    menu->addSeparator();
    add(WithShortcut("Cu&t", QKeySequence::Cut), "edit-cut", selected, [this] { cut(); });
    add(WithShortcut("&Copy", QKeySequence::Copy), "edit-copy", selected, [this] { copy(); });
    add(WithShortcut("&Paste", QKeySequence::Paste), "edit-paste",
        !QGuiApplication::clipboard()->text().isEmpty(), [this] { paste(); });
    add(QCoreApplication::translate("QLineEdit", "Delete"), "edit-delete", selected,
        [this] { model_->DeleteSelection(); });
    menu->addSeparator();
    const QString& text = model_->Text();
    add(WithShortcut("Select All", QKeySequence::SelectAll), "edit-select-all",
        !text.isEmpty() && model_->SelectionEnd() - model_->SelectionStart() != text.size(),
        [this] { selectAll(); });
    return menu;
}

void LineField::contextMenuEvent(QContextMenuEvent* event) {
    // While an input method composes, the menu would act on text that is not there yet.
    if (!preedit_.isEmpty())
        return;
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace bitremap
