/*
 * Helpers that keep text coming from drives, file systems and other outside sources from being
 * read as rich text, links or keyboard mnemonics.
 */
#include "ui/PlainText.h"

#include <QInputDialog>
#include <QLabel>
#include <QTextDocument>

namespace df::ui {

void MakePlain(QLabel* label) {
  if (!label) return;
  label->setTextFormat(Qt::PlainText);
  label->setOpenExternalLinks(false);
  // Only the two link flags are cleared; any selection or other interaction already set on the
  // label stays.
  label->setTextInteractionFlags(label->textInteractionFlags() & ~Qt::LinksAccessibleByMouse &
                                 ~Qt::LinksAccessibleByKeyboard);
}

void MakeLabelsPlain(QWidget* root) {
  if (!root) return;
  // findChildren searches recursively, so labels in nested widgets are covered; labels created
  // after the call are not.
  for (QLabel* l : root->findChildren<QLabel*>()) MakePlain(l);
}

QString NoMnemonic(const QString& text) {
  QString out = text;
  // Each '&' becomes '&&', which Qt shows as a single '&': "R&D" becomes "R&&D" and is displayed
  // as R&D.
  out.replace(QLatin1Char('&'), QLatin1String("&&"));
  return out;
}

QString PlainToolTip(const QString& text) {
  // Plain-looking text stays as it is (the tray of some desktops shows tips verbatim); text that
  // would be taken for markup is turned into markup that shows it literally.
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

std::unique_ptr<QMessageBox> PlainMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text, QMessageBox::StandardButtons buttons) {
  // Built with empty text, and the text is set only after the format is PlainText, so it is never
  // read under the automatic format.
  auto box = std::make_unique<QMessageBox>(icon, title, QString(), buttons, parent);
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  return box;
}

QMessageBox::StandardButton ShowPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text, QMessageBox::StandardButtons buttons) {
  auto box = PlainMessageBox(parent, icon, title, text, buttons);
  return static_cast<QMessageBox::StandardButton>(box->exec());
}

QString AskPlainText(QWidget* parent, const QString& title, const QString& prompt, const QString& preset) {
  QInputDialog dialog(parent);
  dialog.setWindowTitle(title);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setLabelText(prompt);
  dialog.setTextValue(preset);
  MakeLabelsPlain(&dialog);
  // Cancelling returns an empty string, which looks the same as accepting an empty entry.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.textValue();
}

}  // namespace df::ui
