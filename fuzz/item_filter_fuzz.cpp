// The filter grammar of Items.Restrict and Items.Find: parsed, then evaluated against an item whose
// properties take every value type a filter compares with.
#include "FuzzSupport.h"
#include "platform/outlook/ItemFilter.h"

#include <QDateTime>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto [text, date] = Fuzz::TwoTexts(data, size);
    Outlook::detail::ItemFilter filter;
    if (filter.parse(text)) {
        filter.names();
        const auto lookup = [](const QString& name) -> std::optional<QVariant> {
            uint32_t sum = 0;  // a stable choice of type for each name
            for (QChar c : name.toLower())
                sum += c.unicode();
            switch (sum % 7) {
            case 0: return std::nullopt;
            case 1: return QVariant(QStringLiteral("Some Text"));
            case 2: return QVariant(qint64(-3));
            case 3: return QVariant(2.5);
            case 4: return QVariant(QDateTime(QDate(2007, 1, 15), QTime(10, 5, 30)));
            case 5: return QVariant(true);
            default: return QVariant(QString());
            }
        };
        filter.matches(lookup);
    }
    bool seconds = false;
    Outlook::detail::ParseFilterDate(date, &seconds);
    return 0;
}
