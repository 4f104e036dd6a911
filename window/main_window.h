// SPDX-License-Identifier: MIT
#pragma once

// The tool's one window, TForm1. Each handler below runs through Application::Handle, which
// shows the error of a handler that throws; the handlers are thin: they turn the
// fields' texts into a MappingTable and hand it, with the input line, to ConvertText,
// LoadSettings and SaveSettings. The table is loaded when Qt polishes the window, just before
// it is first shown, and saved when it is closed; main() has SessionEnd save it when the
// user's session ends instead. All controls sit at fixed places, as the tool has always laid
// them out.

#include "conversion/conversion.h"

#include <QWidget>

#include <array>

class QLabel;
class QPushButton;

namespace bitremap {

class ClickableLineEdit;

// The size inside a frame of the given margins that makes the window 439 x 239 pixels from the
// outside, as it is on the classic frame it was designed for.
QSize ClientSizeWithin(const QMargins& frame);

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // Writes the table as the entries show it to "savc"; throws SettingsError.
    void SaveTable() const;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void PlaceControls();
    void DescribeControls();
    void ConnectHandlers();
    // Where the window manager reports the frame it draws, makes the client area as large as
    // the outer size leaves it, once, so that the controls stay where they are.
    void FitOuterSize();

    void FormCreate();
    void FormClose();
    void Button1Click();
    void a1Click(ClickableLineEdit* sender);
    void Edit1Click(ClickableLineEdit* sender);

    std::array<ClickableLineEdit*, 8> Sources() const;
    std::array<ClickableLineEdit*, 8> Destinations() const;
    std::array<QLabel*, 16> RowLabels() const;
    MappingTable Table() const;
    void ShowTable(const MappingTable& table);

    QPushButton* Button1;
    ClickableLineEdit *a1, *b1, *c1, *d1, *e1, *f1, *g1, *h1;
    ClickableLineEdit *a2, *b2, *c2, *d2, *e2, *f2, *g2, *h2;
    ClickableLineEdit* Edit1;
    ClickableLineEdit* Edit2;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8;
    QLabel *Label9, *Label10, *Label11, *Label12, *Label13, *Label14, *Label15, *Label16;
    QLabel* Label17;
    bool outerSizeFitted_ = false;
};

} // namespace bitremap
