// SPDX-License-Identifier: MIT
// The field's context menu: QLineEdit's entries, and after Paste the actions its owner adds.
#include "line_field/internal/line_field_model.h"
#include "line_field/line_field.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

namespace bitremap {
namespace {

// Builds the context menu afresh for each request, so which entries are enabled reflects the
// selection, undo history and clipboard at that moment. Actions added by the owner are kept in a
// list and also attached to the field, so that their shortcuts work without the menu being open.
// The same list tells whether a key press belongs to one of them. Standard labels are looked up in
// Qt's own translations for QLineEdit.
QString WithShortcut(const char* text, QKeySequence::StandardKey key) {
    QString label = QCoreApplication::translate("QLineEdit", text);
    // QMenu shows what follows a tab in its shortcut column. This is label text only and binds no
    // key.
    if (!QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
        label += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    return label;
}

} // namespace

void LineField::addContextMenuAction(QAction* action) {
    if (contextMenuActions_.contains(action))
        return;
    contextMenuActions_.append(action);
    // The shortcut then fires only while the field itself has the focus, not anywhere in its
    // window.
    action->setShortcutContext(Qt::WidgetShortcut);
    addAction(action);
}

bool LineField::IsContextMenuShortcut(const QKeyEvent& key) const {
    const QKeyCombination pressed = key.keyCombination();
    return std::any_of(
        contextMenuActions_.begin(), contextMenuActions_.end(), [pressed](QAction* action) {
            if (action == nullptr)
                return false;
            const QList<QKeySequence> shortcuts = action->shortcuts();
            return std::any_of(shortcuts.begin(), shortcuts.end(),
                               [pressed](const QKeySequence& shortcut) {
                                   // Only the first chord is compared, so a shortcut of Ctrl+K,
                                   // Ctrl+C matches at Ctrl+K. The test for an empty sequence must
                                   // come first, as it has no element 0.
                                   return !shortcut.isEmpty() && shortcut[0] == pressed;
                               });
        });
}

QMenu* LineField::createStandardContextMenu() {
    // The field is the menu's parent and deletes it at the latest with itself, so the slots
    // capturing the field do not outlive it. A caller done with the menu earlier deletes it.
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
    // QMenu shows an action's shortcut beside it as the entries above show theirs.
    for (QAction* action : contextMenuActions_) {
        if (action != nullptr)
            menu->addAction(action);
    }
    add(QCoreApplication::translate("QLineEdit", "Delete"), "edit-delete", selected,
        [this] { model_->DeleteSelection(); });
    menu->addSeparator();
    const QString& text = model_->Text();
    // Disabled when there is nothing left to select: of four characters, a selection of 0 to 4
    // disables it, one of 1 to 4 does not.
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
    // popup returns while the menu is still open, so the menu must delete itself on closing;
    // otherwise each request would leave one more child behind.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace bitremap
