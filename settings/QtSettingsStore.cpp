#include "settings/QtSettingsStore.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "settings/SettingsKeys.h"

namespace df {

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString KeyPath(const std::string& key) { return Q(kSettingsSection) + "/" + QString::fromStdString(key); }

// A hand-edited INI value with a comma comes back as a list; it is the text as written.
std::string TextOf(const QVariant& v) {
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(", ").toStdString();
  return v.toString().toStdString();
}

}  // namespace

QtSettingsStore::QtSettingsStore(const std::string& iniFile) {
  if (!iniFile.empty()) {
    qs_ = std::make_unique<QSettings>(QString::fromStdString(iniFile), QSettings::IniFormat);
    return;
  }
#ifdef Q_OS_WIN
  // The place the classic per-application settings functions use.
  qs_ = std::make_unique<QSettings>(
      QStringLiteral("HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\") + Q(kSettingsApplication),
      QSettings::NativeFormat);
#else
  qs_ = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, Q(kSettingsApplication),
                                    Q(kSettingsApplication));
#endif
  // The user's own file only: no organisation-wide or system-wide file (/etc/xdg) answers a read,
  // so a reset leaves nothing readable behind and a fresh profile reads the defaults.
  qs_->setFallbacksEnabled(false);
}

QtSettingsStore::~QtSettingsStore() = default;

std::string QtSettingsStore::Get(const std::string& key, const std::string& def) const {
  // A store that cannot be read answers the default.
  if (qs_->status() == QSettings::FormatError) return def;
  const QString k = KeyPath(key);
  if (!qs_->contains(k)) return def;
  return TextOf(qs_->value(k));
}

// Writes that fail (read-only file, full disk) leave QSettings with an error status, which is ignored.
void QtSettingsStore::Save(const std::string& key, const std::string& value) {
  qs_->setValue(KeyPath(key), QString::fromStdString(value));
  qs_->sync();
}

void QtSettingsStore::DeleteAll() {
  qs_->clear();
  qs_->sync();
}

std::map<std::string, std::string> QtSettingsStore::All() const {
  std::map<std::string, std::string> out;
  qs_->beginGroup(Q(kSettingsSection));
  for (const auto& k : qs_->childKeys()) out[k.toStdString()] = TextOf(qs_->value(k));
  qs_->endGroup();
  return out;
}

std::string QtSettingsStore::FileName() const { return qs_->fileName().toStdString(); }

}  // namespace df
