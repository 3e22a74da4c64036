/*
 * Reads and writes settings as registry strings, with typed forms layered over the text functions.
 * Single settings go through clsRegistryAccess with a full path including the hive, while the
 * group write passes the hive separately and uses only the section's key. The typed reads look at
 * the user's hive alone, although the typed writes can also target the machine's.
 */
#include "core/modRegistrySettings.h"

#include "core/clsRegistryAccess.h"
#include "core/modConvert.h"
#include "platform/err/Err.h"
#include "platform/registry/Registry.h"

namespace {

const QString kApplicationTitle = QStringLiteral("Ostrel");

// The key of a section below its root.
QString sectionKey(const QString& section)
{
    return QStringLiteral("Software\\Norvale\\") + kApplicationTitle + u'\\' + section;
}

QString keyPath(const QString& section, bool machineWide)
{
    return (machineWide ? QStringLiteral("HKLM\\") : QStringLiteral("HKCU\\")) + sectionKey(section);
}

}  // namespace

QString ReadSetting(const QString& section, const QString& name, const QString& defaultValue,
                    bool machineWide)
{
    return clsRegistryAccess().ReadString(keyPath(section, machineWide), name, defaultValue);
}

QString ReadSettingEitherHive(const QString& section, const QString& name, const QString& defaultValue)
{
    // An empty default makes a missing value and a stored empty text look alike, so both fall
    // through to the user's hive.
    QString text = ReadSetting(section, name, QString(), true);
    if (text.isEmpty())
        text = ReadSetting(section, name, QString(), false);
    return text.isEmpty() ? defaultValue : text;
}

bool WriteSetting(const QString& section, const QString& name, const QString& value, bool machineWide)
{
    return clsRegistryAccess().WriteString(keyPath(section, machineWide), name, value) != 0;
}

int16_t ReadSettingInt(const QString& section, const QString& name, int16_t defaultValue)
{
    const QString text = ReadSetting(section, name, QString(), false);
    // Tested before converting, because TextToInt16 would report empty text as a type mismatch
    // instead of giving the default.
    if (text.isEmpty())
        return defaultValue;
    int16_t value = 0;
    int32_t error = 0;
    if (!TextToInt16(text, &value, &error)) {
        // The default is returned with the error pending: a stored "40000" gives defaultValue and
        // raises 6. A caller that must tell this from a missing value has to check the current
        // error.
        Err::Raise(error);
        return defaultValue;
    }
    return value;
}

bool WriteSettingInt(const QString& section, const QString& name, int16_t value, bool machineWide)
{
    return WriteSetting(section, name, QString::number(value), machineWide);
}

bool ReadSettingBool(const QString& section, const QString& name, bool defaultValue)
{
    // Lower-casing accepts "TRUE" or "True". The text is not trimmed, and "1" or "yes" gives the
    // default.
    const QString text = ReadSetting(section, name, QString(), false).toLower();
    if (text == QLatin1StringView("true"))
        return true;
    if (text == QLatin1StringView("false"))
        return false;
    return defaultValue;
}

bool WriteSettingBool(const QString& section, const QString& name, bool value, bool machineWide)
{
    return WriteSetting(section, name, value ? QStringLiteral("true") : QStringLiteral("false"),
                        machineWide);
}

bool WriteSettingsTogether(const QList<UserSetting>& settings)
{
    QList<Registry::StringValue> values;
    // Only the section's key goes in here; the hive is the first argument of WriteStrings.
    for (const UserSetting& s : settings)
        values.append({sectionKey(s.section), s.name, s.value});
    const Registry::LSTATUS rc = Registry::WriteStrings(Registry::HKEY_CURRENT_USER, values);
    // An error already pending is kept, and the general message is raised only when there is none,
    // so a false result always comes with a current error.
    if (rc != Registry::ERROR_SUCCESS && !Err::Failed())
        Err::Raise(rc, QStringLiteral("The registry could not be written (error %1).").arg(rc), QStringLiteral("Registry"));
    return rc == Registry::ERROR_SUCCESS;
}
