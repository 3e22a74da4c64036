// The options window's Apply: every page saved as one change, and what could not be saved said.
#include "host/frmControl.h"

#include "core/Hooks.h"
#include "core/clsLogFile.h"
#include "core/modAPI.h"
#include "engine/EngineHooks.h"
#include "engine/classOstrel.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"

#include <QCheckBox>

// Pairs each registry value with the caption of its check box, so that ApplyOptions can name the
// settings when they cannot be written. Without an engine or its log, only the profile setting is
// returned.
QList<QPair<UserSetting, QString>> frmControl::RegistrySettings() const
{
    // The caption loses its mnemonic "&" for use in a message. text() returns a copy, so the box
    // keeps its own.
    const auto text = [](const QCheckBox* box) { return box->text().remove(QLatin1Char('&')).trimmed(); };
    QList<QPair<UserSetting, QString>> settings{
        {{QStringLiteral("Rules"), QStringLiteral("Profile Support"), chkProfilesEnabled->isChecked() ? QStringLiteral("true") : QStringLiteral("false")},
         text(chkProfilesEnabled)}};
    if (clsLogFile* log = m_engine ? m_engine->LogClass() : nullptr) {
        // The finest level (5) is set elsewhere and stays whatever the box shows.
        const int16_t level = log->LogDetailLevel() == 5 ? 5 : (chkVerboseLogging->isChecked() ? 4 : 0);
        // The order of this list matters: entry 0 is paired with the logging box and entry 1 with
        // the verbose box. A ticked verbose box gives level 4, an unticked one 0.
        const QList<UserSetting> logging = clsLogFile::Settings(chkLogging->isChecked(), level);
        settings.append({logging[0], text(chkLogging)});
        settings.append({logging[1], text(chkVerboseLogging)});
    }
    return settings;
}

// Returns true only when the change went through, and only then clears the changed mark. After a
// refusal or a failed save the mark stays, so Apply can be pressed again.
bool frmControl::ApplyOptions()
{
    Err::Attempt guard;
    // Thresholds that cross are refused before anything is stored, so no page is saved half.
    if (!AntispamThresholdsValid())
        return false;
    // Only defined here. The engine receives it as a callback and runs it as part of its own
    // ApplyOptions, together with the registry values.
    const auto savePages = [this] {
        auto page = [](auto&& save) {
            Err::Attempt step;
            save();
        };
        page([&] { SaveViewOptions(); });
        page([&] { SaveRulesOptions(); });
        page([&] { SaveToolbarOptions(); });
        page([&] { SaveFolderCacheOptions(); });
        page([&] { SaveQuickFileOptions(); });
        page([&] { SaveAntispamOptions(); });
        page([&] { SaveExchangeOptions(); });
    };
    // Split into two lists: the values to write, and the captions for the message if writing
    // fails.
    const QList<QPair<UserSetting, QString>> registry = RegistrySettings();
    QList<UserSetting> values;
    QStringList captions;
    for (const auto& [value, caption] : registry) {
        values << value;
        captions << caption;
    }
    // With no engine to carry out the joint change, the pages are saved directly and the registry
    // values follow.
    if (!m_engine) {
        savePages();
        WriteSettingsTogether(values);
        SetChanged(false);
        return true;
    }
    QString why;
    switch (m_engine->ApplyOptions(savePages, values, &why)) {
    case classOstrel::ApplyResult::Applied:
        SetChanged(false);
        return true;
    case classOstrel::ApplyResult::NothingSaved: {
        Err::Attempt step;
        // The toolbar shows what is stored again.
        hooks<EngineHooks>().UpdateOptionalButtons();
        MsgBox(QStringLiteral("The settings could not be saved: %1\n\nNone of them was changed. The window keeps what you "
                              "chose: press Apply again once the cause is mended, or Cancel.")
                   .arg(why),
               vbOKOnly | vbExclamation, QStringLiteral("Ostrel Options"));
        return false;
    }
    // The pages are stored at this point. The message lists all the registry captions, since those
    // values are written together, and "why" supplies the cause in brackets.
    case classOstrel::ApplyResult::RegistryNotSaved:
        MsgBox(QStringLiteral("These settings could not be saved: %1 (%2).\n\nThe other settings were saved. Ostrel saves these "
                              "when Apply is pressed again, or at its next start.")
                   .arg(captions.join(QStringLiteral(", ")), why),
               vbOKOnly | vbExclamation, QStringLiteral("Ostrel Options"));
        return false;
    }
    // Reached only if the result matches none of the cases above; it counts as not applied.
    return false;
}
