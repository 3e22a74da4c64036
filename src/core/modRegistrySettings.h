#pragma once
#include <QList>
#include <QString>
#include <cstdint>

// Settings kept in the registry under "Software\Norvale\Ostrel\" plus a section, one REG_SZ value
// per setting: texts as they are, integers as decimal text, booleans as "true"/"false". Every call
// reads or writes the registry afresh; nothing is cached and nothing is logged. The machine-wide
// flag chooses HKEY_LOCAL_MACHINE in place of HKEY_CURRENT_USER.

// The stored text (also when empty), or defaultValue when the key or value is missing or the text
// is 255 characters or longer.
QString ReadSetting(const QString& section, const QString& name, const QString& defaultValue = {},
                    bool machineWide = false);
// The machine-wide text when not empty, else the user's when not empty, else defaultValue.
QString ReadSettingEitherHive(const QString& section, const QString& name,
                              const QString& defaultValue = {});
// Writes the text, creating the section's key first. True when the value was written.
bool WriteSetting(const QString& section, const QString& name, const QString& value,
                  bool machineWide = false);
// The user's setting as a 16-bit integer; defaultValue when missing or empty. A text that is no
// 16-bit integer raises "Type mismatch" (13) or "Overflow" (6) as the current error for the caller
// and gives defaultValue.
int16_t ReadSettingInt(const QString& section, const QString& name, int16_t defaultValue = 0);
bool WriteSettingInt(const QString& section, const QString& name, int16_t value,
                     bool machineWide = false);
// The user's setting: "true" or "false" in any case; anything else (missing, empty, other words,
// blanks around the word) gives defaultValue.
bool ReadSettingBool(const QString& section, const QString& name, bool defaultValue = false);
bool WriteSettingBool(const QString& section, const QString& name, bool value,
                      bool machineWide = false);

// One of the user's settings of a section, for WriteSettingsTogether.
struct UserSetting
{
    QString section;
    QString name;
    QString value;
};
// Writes the user's settings in one change of the registry's file: all of them, or none (false,
// the current error saying why).
bool WriteSettingsTogether(const QList<UserSetting>& settings);
