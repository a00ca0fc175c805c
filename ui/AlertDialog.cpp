/*
 * Shows a warning window that is not modal and destroys itself when closed. The constructor builds
 * a warning icon and heading above a wrapping message label and an OK button that closes the
 * window. The window's size is fixed to what its layout asks for. SetAlert fills the message from
 * monitoring::AlertMessage, while SetAlertText shows any given text and resizes the window to fit
 * it.
 */
#include "ui/AlertDialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "monitoring/Refresh.h"
#include "ui/PlainText.h"

namespace df::ui {

frmAlert::frmAlert(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmAlert"));
  setWindowTitle(QStringLiteral("DiskFacts - CAUTION!"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);
  // Closing by OK or the title bar deletes the dialog, so a pointer kept to it must not be used
  // after close.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* picture = new QLabel(this);
  picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
  auto* heading = new QLabel(QStringLiteral("WARNING!"), this);
  QFont hf(QStringLiteral("Verdana"));
  hf.setPointSizeF(27.75);
  hf.setBold(true);
  heading->setFont(hf);
  heading->setAlignment(Qt::AlignCenter);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("lblMessage"));
  QFont mf(QStringLiteral("Verdana"));
  mf.setPointSizeF(24);
  message_->setFont(mf);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::close);
  auto* top = new QHBoxLayout;
  top->addWidget(picture, 0, Qt::AlignTop | Qt::AlignLeft);
  top->addWidget(heading, 1);
  auto* v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addWidget(message_);
  v->addWidget(ok, 0, Qt::AlignCenter);
  // The window takes the layout's size hint and cannot be resized by hand; it grows only when its
  // contents do.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  message_->setMinimumWidth(520);
  MakeLabelsPlain(this);  // the message names the drive as the drive names itself
}

void frmAlert::SetAlert(int warningType, int value, const std::string& driveName) {
  // Any other warning type leaves the current message as it is.
  if (warningType != 1) return;
  message_->setText(QString::fromStdString(monitoring::AlertMessage(driveName, value)));
}

void frmAlert::SetAlertText(const std::string& text) {
  message_->setText(QString::fromStdString(text));
  // A longer text wraps to more lines: the window grows to show them all.
  layout()->activate();
  adjustSize();
}

}  // namespace df::ui
