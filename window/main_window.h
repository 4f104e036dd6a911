// SPDX-License-Identifier: MIT
#pragma once

// The tool's one window, TForm1. Each handler below runs through Application::Handle, which
// shows the error of a handler that throws; the handlers are thin: they turn the
// fields' texts into a MappingTable and hand it, with the input line, to ConvertText,
// LoadSettings and SaveSettings. The table is loaded when Qt polishes the window, just before
// it is first shown, and saved when it is closed; main() has SessionEnd save it when the
// user's session ends instead. After a load that failed, no save writes the table over the file
// until an entry has changed: the file may hold the user's table, which the window could not
// read. The sixteen entries take what is pasted or dropped into them as one line, since each is
// saved as a line of its own. All controls sit at fixed places, as the tool has always laid
// them out; main_window.ui holds them, with their names, texts and tab order, and the entries
// start with the default MappingTable.
//
// The names are the tool's own, kept from the toolkit it was first written with:
// - TForm1 is the window's class and Form1 (in main()) its one instance;
// - Button1 is "ok"; Edit1 is the input line and Edit2 the result;
// - a1 … h1 are the source entries of rows a to h and a2 … h2 their destinations; Label1 …
//   Label16 are the row letters beside them and Label17 the hint below the button;
// - FormCreate and FormClose run when the window is first shown and when it closes,
//   Button1Click when "ok" is pressed, a1Click on a click into any of the sixteen entries and
//   Edit1Click on a click into Edit1 or Edit2.

#include "conversion/conversion.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QAction;
class QLabel;

namespace Ui {
class TForm1;
} // namespace Ui

namespace bitremap {

class SelectingEntry;

// The size inside a frame of the given margins that makes the window 439 x 239 pixels from the
// outside, as it is on the classic frame it was designed for.
QSize ClientSizeWithin(const QMargins& frame);

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Writes the table as the entries show it to "savc"; throws SettingsError. After a failed
    // load it writes nothing as long as no save has succeeded and every entry still shows what it
    // showed then.
    void SaveTable();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetUpWindow();
    void PlaceControls();
    void DescribeControls();
    void ConnectHandlers();
    // Where the window manager reports the frame it draws, makes the client area as large as
    // the outer size leaves it, once, so that the controls stay where they are.
    void FitOuterSize();

    void FormCreate();
    void FormClose();
    void Button1Click();
    // Inserts into the input line, in place of its selection and as one undo step, the byte
    // values of the C text on the clipboard as "0xNN, " items, leaving out its comments, strings,
    // names, sizes and other arrays; throws CSourceError for a text that does not read as C or a
    // value that is no byte, and Error when the text holds no value.
    void PasteValuesOnly();
    // The action is offered while the clipboard holds text, as Paste is.
    void FollowClipboard();
    void a1Click(SelectingEntry* sender);
    void Edit1Click(SelectingEntry* sender);

    std::array<SelectingEntry*, kRowCount> Sources() const;
    std::array<SelectingEntry*, kRowCount> Destinations() const;
    std::array<SelectingEntry*, kEntryCount> Entries() const;
    std::array<QLabel*, 16> RowLabels() const;
    MappingTable Table() const;
    void ShowTable(const MappingTable& table);
    // Each entry keeps its text, sharing it rather than copying it.
    void ShowTexts(const std::array<QString, kEntryCount>& texts);

    std::unique_ptr<Ui::TForm1> ui_;
    QAction* pasteValuesOnly_ = nullptr;
    bool outerSizeFitted_ = false;
    // The table the entries showed after a load that failed, until a save has succeeded.
    std::optional<MappingTable> shownAfterFailedLoad_;
};

} // namespace bitremap
