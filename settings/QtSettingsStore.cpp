#include "settings/QtSettingsStore.h"

#include <QSettings>
#include <QString>

namespace df {

namespace {
const QString kGroup = QStringLiteral("Settings");
}

QtSettingsStore::QtSettingsStore(const std::string& iniFile) {
  if (iniFile.empty())
    qs_ = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "ORLDF", "ORLDF");
  else
    qs_ = std::make_unique<QSettings>(QString::fromStdString(iniFile), QSettings::IniFormat);
}

QtSettingsStore::~QtSettingsStore() = default;

std::string QtSettingsStore::Get(const std::string& key, const std::string& def) const {
  const QString k = kGroup + "/" + QString::fromStdString(key);
  if (!qs_->contains(k)) return def;
  return qs_->value(k).toString().toStdString();
}

void QtSettingsStore::Save(const std::string& key, const std::string& value) {
  qs_->setValue(kGroup + "/" + QString::fromStdString(key), QString::fromStdString(value));
  qs_->sync();
}

void QtSettingsStore::DeleteAll() {
  qs_->remove(kGroup);
  qs_->sync();
}

std::map<std::string, std::string> QtSettingsStore::All() const {
  std::map<std::string, std::string> out;
  qs_->beginGroup(kGroup);
  for (const auto& k : qs_->childKeys()) out[k.toStdString()] = qs_->value(k).toString().toStdString();
  qs_->endGroup();
  return out;
}

std::string QtSettingsStore::FileName() const { return qs_->fileName().toStdString(); }

}  // namespace df
