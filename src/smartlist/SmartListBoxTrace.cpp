#include "smartlist/SmartListBox.h"

#include "smartlist/SlbTrace.h"

void SmartListBox::zTrace(const QString& text)
{
    if (!m_trace)
        m_trace = std::make_unique<Slb::TraceWriter>(Slb::TraceWriter::DefaultFolder());
    m_trace->Write(m_displayName, text, m_debugDelay);
}

QString SmartListBox::TraceFilePath() const { return m_trace ? m_trace->FilePath() : QString(); }

bool SmartListBox::DebugFlag()
{
    if (m_debugFlag) {
        zTrace(QStringLiteral("[DebugFlag] (Get)"));
        zTrace(QStringLiteral("Exiting [DebugFlag] (Get) True"));
    }
    return m_debugFlag;
}

void SmartListBox::SetDebugFlag(bool wanted)
{
    if (m_debugFlag)
        zTrace(QStringLiteral("[DebugFlag] (Let) ") + (wanted ? QStringLiteral("True") : QStringLiteral("False")));
    m_debugFlag = wanted;
    NotifyPropertyChanged(QStringLiteral("DebugFlag"));
    if (m_debugFlag)
        zTrace(QStringLiteral("Exiting [DebugFlag] (Let)"));
}

void SmartListBox::zDescribeControlPosition(const QWidget* ctl)
{
    if (!m_debugFlag || !ctl)
        return;
    zTrace(ctl->objectName() + QStringLiteral(": Top=%1;").arg(TopOf(ctl)));
    zTrace(QStringLiteral("; Left=%1;").arg(LeftOf(ctl)));
    zTrace(QStringLiteral("; Width=%1;").arg(WidthOf(ctl)));
    zTrace(QStringLiteral("; Height=%1").arg(HeightOf(ctl)));
}

QString SmartListBox::zFormatPictureEntry(const PictureEntry& entry, int number) const
{
    const QString key = entry.key.isEmpty() ? QString::number(entry.index) : entry.key;
    return QStringLiteral("%1|%2|").arg(number, 3, 10, QLatin1Char('0')).arg(entry.line, 4, 10, QLatin1Char('0')) +
           Slb::CentreText(key, 10) + QLatin1Char('|') +
           Slb::CentreText(Slb::FormatPoint(entry.fromX, entry.fromY), 12) + QLatin1Char('|') +
           Slb::CentreText(Slb::FormatPoint(entry.toX, entry.toY), 12) + QLatin1Char('|') +
           Slb::CentreText(Slb::FormatPoint(entry.hitLeft, entry.hitTop), 12) + QLatin1Char('|') +
           Slb::CentreText(Slb::FormatPoint(entry.hitRight, entry.hitBottom), 12) + QLatin1Char('|') +
           (entry.visible ? QStringLiteral(" Y") : QStringLiteral(" N"));
}
