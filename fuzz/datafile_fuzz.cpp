// The typed data file: the file is loaded, every cell read by its column's type, duplicates counted
// and the table written back and loaded again.
#include "FuzzSupport.h"
#include "core/DataFileClass.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Win::ScopedModalAnswerer answerer(Win::DefaultButtonAnswerer());
    const QString path = Fuzz::WriteInput(QStringLiteral("table.csv"), data, size);
    {
        DataFileClass file;
        if (file.OpenFile(path)) {
            for (int32_t c = 1; c <= file.TotalColumns(); ++c) {
                file.ColHeading(int16_t(c));
                for (int32_t r = 1; r <= file.TotalRows(); ++r)
                    file.GetValue2(int16_t(c), r);
            }
            file.RemoveDuplicates(true);
            if (file.TotalRows() > 0 && file.TotalColumns() > 0) {
                file.SetValue2(1, 1, QStringLiteral("changed"));
                file.SwapRows(1, file.TotalRows());
            }
            file.CloseFile();
            DataFileClass again;
            again.OpenFile(path);
        }
    }
    DataFileClass::GetCsvField(Fuzz::Bytes(data, size).left(4096), 2);
    Err::Clear();
    return 0;
}
