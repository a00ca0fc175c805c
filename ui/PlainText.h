// Text that comes from a drive, a file system, the system or a server is shown as it stands: never
// as rich text (styles, pictures, links) and never with "&" turned into a keyboard mnemonic.
#pragma once
#include <QMessageBox>
#include <QString>
#include <memory>

class QLabel;
class QWidget;

namespace df::ui {

// The label shows its text as plain text and opens no links.
void MakePlain(QLabel* label);
// MakePlain for every label below `root` (for panels and dialogs whose labels show such text).
void MakeLabelsPlain(QWidget* root);
// A caption for a button, check box or menu entry that shows every "&" of `text` as it is.
QString NoMnemonic(const QString& text);
// A tool tip that shows `text` as it is (tool tips render rich text when the text looks like it).
QString PlainToolTip(const QString& text);

// A message box whose text is plain text; not shown yet.
std::unique_ptr<QMessageBox> PlainMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text,
                                             QMessageBox::StandardButtons buttons = QMessageBox::Ok);
// Shows PlainMessageBox modally; the button pressed.
QMessageBox::StandardButton ShowPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text,
                                             QMessageBox::StandardButtons buttons = QMessageBox::Ok);
// Asks for a line of text with a plain-text prompt; empty when cancelled.
QString AskPlainText(QWidget* parent, const QString& title, const QString& prompt, const QString& preset);

}  // namespace df::ui
