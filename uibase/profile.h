// The per-user settings store: named values in sections, kept by QSettings
// under the maker's and the product's names (an INI file in the user's
// configuration folder).
#pragma once
#include <QString>
#include <QStringList>

namespace WrProfile {

inline constexpr const char* kCompany = "Tarvune Technologies";
inline constexpr const char* kProduct = "Pellix Player";
// A settings file larger than this (a few hundred bytes is usual) is not
// read, nor is anything that is not a regular file.
inline constexpr long long kMaxFileBytes = 1 << 20;

int GetInt(const QString& section, const QString& key, int fallback);
void WriteInt(const QString& section, const QString& key, int value);
QString GetString(const QString& section, const QString& key, const QString& fallback = {});
void WriteString(const QString& section, const QString& key, const QString& value);
void Remove(const QString& section, const QString& key);

}  // namespace WrProfile
