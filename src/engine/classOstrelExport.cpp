// Rules export to a zip archive and import from one.
#include "core/clsLogFile.h"
#include "core/modAPI.h"
#include "core/modOptions.h"
#include "engine/RulesArchive.h"
#include "engine/classOstrel.h"
#include "osthelper/clsOstHelper.h"
#include "platform/com/ClassRegistry.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"

#include <memory>

void classOstrel::ExportRules()
{
    Err::Attempt guard;
    const QString last = ReadOption(*m_rulesDatabase, kOptionExportLastPath);
    const QString file = GetSaveZip(last, QString());
    if (file.isEmpty())
        return;
    logLine(QStringLiteral("Ostrel->ExportRules: Exporting to ") + file, 0);
    ExportRulesToFile(file);
    SaveOption(*m_rulesDatabase, kOptionExportLastPath, file);
}

bool classOstrel::ExportRulesToFile(const QString& strFile)
{
    Err::Attempt guard;
    // The archive takes the compacted file; compaction needs every connection to it closed.
    if (clsFolderCache* folders = ostFolderCache())
        folders->CloseDatabase();
    m_rulesDatabase->CloseDatabase();

    QString error;
    bool written = false;
    {
        Err::Attempt write;
        written = RulesArchive::WriteArchive(m_rulesDatabase->DatabaseFile(), strFile, &error);
        if (!written)
            logLine(QStringLiteral("Ostrel->ExportRulesToFile: ") + error, 0);
        logError(QStringLiteral("Ostrel->ExportRulesToFile"));
    }

    // Both connections are back before the user is told, so nothing meets them closed meanwhile.
    m_rulesDatabase->ReopenDatabase();
    if (clsFolderCache* folders = ostFolderCache())
        folders->ReopenDatabase();

    if (written)
        MsgBox(QStringLiteral("Rules exported."), vbOKOnly | vbInformation, QStringLiteral("Export Complete"));
    else
        MsgBox(QStringLiteral("Error:\r\n") + error, vbOKOnly | vbExclamation, QStringLiteral("Export Failed"));
    return written;
}

void classOstrel::ImportRules()
{
    Err::Attempt guard;
    const QString last = ReadOption(*m_rulesDatabase, kOptionImportLastPath);
    const QString file = GetOpenZip(last, QString());
    if (file.isEmpty())
        return;
    ImportRulesFromFile(file);
    SaveOption(*m_rulesDatabase, kOptionImportLastPath, file);
}

int32_t classOstrel::ImportRulesFromFile(const QString& strFileName)
{
    Err::Attempt guard;
    const QString source = QStringLiteral("Ostrel->ImportRulesFromFile");
    logLine(source + QStringLiteral(": Importing from  ") + strFileName, 0);
    auto refuse = [&](const QString& why) {
        logLine(source + QStringLiteral(": ") + why, 0);
        MsgBox(QStringLiteral("Invalid import file:\r\n") + strFileName + QStringLiteral("\r\n\r\n") + why,
               vbOKOnly | vbExclamation, QStringLiteral("Import Failed"));
        return -1;
    };

    // Only the one database entry is taken out, into a folder of its own.
    QString folder, unpacked, why;
    if (!RulesArchive::ExtractDatabase(strFileName, &folder, &unpacked, &why))
        return refuse(why);
    logLine(source + QStringLiteral(": Extracting to ") + folder, 0);
    struct FolderRemover
    {
        QString folder;
        ~FolderRemover() { RulesArchive::RemoveFolder(folder); }
    } remover{folder};

    // An archive of an older version is brought up to the current schema before the merge.
    {
        classRulesDatabase unpackedDatabase;
        if (!unpackedDatabase.OpenDatabase(unpacked, false))
            return refuse(QStringLiteral("The rules database in the archive cannot be opened."));
        unpackedDatabase.CloseDatabase();
    }

    // The merge, through the helper class by name; its code is linked into the add-in.
    OstHelper::RegisterClass();
    int32_t imported = -1;
    QString failure;
    std::unique_ptr<QObject> helper(Com::CreateInstanceOf(OstHelper::ProgId()));
    if (!helper) {
        failure = QStringLiteral("The helper library is not available.");
    } else {
        Err::Attempt call;
        const QVariant result = Com::CallByName(helper.get(), "ImportRules",
                                                {m_rulesDatabase->DatabaseFile(), unpacked,
                                                 m_log ? m_log->FullFilename() : QString()});
        if (call.Failed()) {
            failure = call.Current().description;
            logError(source);
        } else {
            imported = result.toInt();
        }
        Com::CallByName(helper.get(), "Close");
    }

    // Reopened so that the connection sees the merged rules; the folder cache lets go of the file
    // first, so that the compaction inside the reopen can run.
    {
        Err::Attempt reopen;
        if (clsFolderCache* folders = ostFolderCache())
            folders->CloseDatabase();
        m_rulesDatabase->ReopenDatabase();
        if (clsFolderCache* folders = ostFolderCache())
            folders->ReopenDatabase();
        logError(source);
    }

    if (imported < 0) {
        MsgBox(QStringLiteral("The rules could not be imported:\r\n") + failure, vbOKOnly | vbExclamation,
               QStringLiteral("Import Failed"));
        return -1;
    }
    // A successful import says nothing: the rules windows show what it added.
    logLine(source + QStringLiteral(": ") + QString::number(imported) + QStringLiteral(" rules imported"), 0);
    return imported;
}
