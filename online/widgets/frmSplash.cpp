/*
 * Builds the about box from an AboutBoxModel as one vertical column of an icon, plain-text labels,
 * three flat link buttons and OK. Each link button opens its model URL through the opener. OK, or
 * releasing any key or mouse button, closes the dialog with accept. After sizing, the box is
 * centered on the primary screen.
 */
#include "online/widgets/frmSplash.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace df::online {

namespace {

// The box's texts include the addresses and the notice of the settings: shown as they stand.
QLabel* Label(const std::string& text, QWidget* parent) {
  auto* l = new QLabel(parent);
  // Plain text, so "<" or "&" in an address shows literally instead of being read as markup.
  l->setTextFormat(Qt::PlainText);
  l->setText(QString::fromStdString(text));
  l->setAlignment(Qt::AlignHCenter);
  return l;
}

QPushButton* LinkButton(const std::string& text, QWidget* parent) {
  // "&" in an address is a character, not a keyboard mnemonic.
  auto* b = new QPushButton(QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&")), parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

frmSplash::frmSplash(const AboutBoxModel& model, IUrlOpener& opener, QWidget* parent) : QDialog(parent) {
  setObjectName("frmSplash");
  setWindowTitle(QString::fromStdString(model.caption));
  setModal(true);
  // A dialog window has no task-bar entry of its own.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* layout = new QVBoxLayout(this);
  auto* icon = new QLabel(this);
  icon->setObjectName("imgIcon");
  // Without a window icon the style's drive icon stands in, both at 48 by 48.
  icon->setPixmap(windowIcon().isNull() ? style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(48, 48)
                                        : windowIcon().pixmap(48, 48));
  icon->setAlignment(Qt::AlignHCenter);
  layout->addWidget(icon);

  auto* title = Label(model.title, this);
  title->setObjectName("lblTitle");
  QFont font("Times New Roman", 18);
  font.setBold(true);
  font.setItalic(true);
  title->setFont(font);
  layout->addWidget(title);
  auto* version = Label(model.versionLine, this);
  version->setObjectName("lblVersion");
  layout->addWidget(version);
  auto* legal = Label(model.legalNotice, this);
  legal->setObjectName("lblLegal");
  layout->addWidget(legal);
  auto* lines = Label(model.linesLine, this);
  lines->setObjectName("lblLines");
  layout->addWidget(lines);

  auto* database = Label(model.database, this);
  database->setObjectName("lblDatabase");
  database->setFrameShape(QFrame::Box);
  layout->addWidget(database);

  web_ = LinkButton(model.webLabel, this);
  web_->setObjectName("cmdWeb");
  mail_ = LinkButton(model.mailLabel, this);
  mail_->setObjectName("cmdMail");
  // The picture link is labelled with the title.
  picture_ = LinkButton(model.title, this);
  picture_->setObjectName("cmdPicture");
  picture_->setIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
  ok_ = new QPushButton(QString::fromStdString(model.okLabel), this);
  ok_->setObjectName("cmdOK");
  // Enter presses OK.
  ok_->setDefault(true);
  for (QPushButton* b : {web_, mail_, picture_, ok_}) layout->addWidget(b);

  // Each URL is copied into its lambda, so the model may go away after construction; the opener is
  // held by reference, and Open's result is ignored.
  connect(web_, &QPushButton::clicked, this, [&opener, url = model.webUrl] { opener.Open(url); });
  connect(mail_, &QPushButton::clicked, this, [&opener, url = model.mailUrl] { opener.Open(url); });
  connect(picture_, &QPushButton::clicked, this, [&opener, url = model.pictureUrl] { opener.Open(url); });
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  // Sizing comes first so the centering uses the final size; without a primary screen the dialog
  // keeps its position.
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = geometry();
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
  }
}

// The event itself is not examined: any release acts like OK.
void frmSplash::keyReleaseEvent(QKeyEvent*) { accept(); }

void frmSplash::mouseReleaseEvent(QMouseEvent*) { accept(); }

}  // namespace df::online
