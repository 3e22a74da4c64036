// The rule files of the first version: checked as the engine checks them before converting, and,
// when accepted, loaded against the kind's columns and read row by row as the conversion reads them.
#include "FuzzSupport.h"
#include "core/DataFileClass.h"
#include "engine/RuleFilesV1.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Win::ScopedModalAnswerer answerer(Win::DefaultButtonAnswerer());
    if (size < 1)
        return 0;
    const RuleFilesV1::Kind kinds[] = {RuleFilesV1::Kind::Incoming, RuleFilesV1::Kind::Outgoing,
                                       RuleFilesV1::Kind::Junk};
    const RuleFilesV1::Kind kind = kinds[data[0] % 3];
    const QString path = Fuzz::WriteInput(RuleFilesV1::FileName(kind), data + 1, size - 1);
    QFile::remove(path + QStringLiteral(".bak"));
    QString why;
    if (RuleFilesV1::CheckFile(kind, path, &why)) {
        QStringList headings;
        QList<int16_t> types;
        RuleFilesV1::Columns(kind, &headings, &types);
        DataFileClass file;
        if (file.OpenFileCheckTemplate(headings, types, path).toBool()) {
            for (int32_t r = 1; r <= file.TotalRows(); ++r) {
                if (RuleFilesV1::IsBlankRow(file, kind, r))
                    continue;
                for (int16_t c = 1; c < headings.size(); ++c)
                    RuleFilesV1::FlagValue(file.GetValue(headings[c], r));
            }
        }
    }
    Err::Clear();
    return 0;
}
