/*
 * Keeps named values in an ordered list, moves that list to and from a text file, and reaches a
 * widget's declared properties by name through Qt's meta-object. Saving tags each value with a
 * type letter and escapes text so that an entry stays on one line; loading parses into a separate
 * list and takes it over only when every line was good. The bag and the control do not call each
 * other here: a derived control joins them by overriding ReadProperties and WriteProperties, which
 * do nothing in the base.
 */
#include "platform/win/ActiveXControl.h"

#include <QFile>
#include <QMetaProperty>
#include <QSaveFile>
#include <QTextStream>

#include "platform/err/Err.h"

QVariant PropertyBag::ReadProperty(const QString& name, const QVariant& defaultValue) const
{
    for (const auto& entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return defaultValue;
}

// The old entry goes first, whatever the new value is. After "Left" is written as 5, writing
// "left" as 0 with default 0 leaves no entry, so a read gives the default again. With no default
// passed, the value is always stored.
void PropertyBag::WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).first.compare(name, Qt::CaseInsensitive) == 0) {
            m_entries.removeAt(i);
            break;
        }
    }
    if (defaultValue.isValid() && value == defaultValue)
        return;
    // A rewritten name moves to the end. The order counts when bags are compared, since operator==
    // compares the lists entry by entry.
    m_entries.append({name, value});
}

bool PropertyBag::Contains(const QString& name) const
{
    for (const auto& entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList PropertyBag::Names() const
{
    QStringList names;
    for (const auto& entry : m_entries)
        names.append(entry.first);
    return names;
}

namespace {

QString Escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default: out += c;
        }
    }
    return out;
}

// Fails on a lone backslash at the end and on an unknown escape; out then holds only the part read
// so far.
bool Unescaped(const QString& text, QString& out)
{
    out.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\\')) {
            out += text.at(i);
            continue;
        }
        if (++i >= text.size())
            return false;
        switch (text.at(i).unicode()) {
        case '\\': out += QLatin1Char('\\'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

bool PropertyBag::SaveToFile(const QString& path) const
{
    // QSaveFile collects the output apart from the target and replaces it in commit, so a failed
    // save leaves the earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    for (const auto& [name, value] : m_entries) {
        QString typed;
        switch (value.typeId()) {
        case QMetaType::Bool: typed = value.toBool() ? QStringLiteral("b:True") : QStringLiteral("b:False"); break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort: typed = QStringLiteral("i:") + value.toString(); break;
        case QMetaType::Double:
        // Seventeen significant digits are enough to read the same double back.
        case QMetaType::Float: typed = QStringLiteral("d:") + QString::number(value.toDouble(), 'g', 17); break;
        default: typed = QStringLiteral("s:") + Escaped(value.toString());
        }
        // The first '=' of a line ends the name, so one inside a name is written as \e: the name
        // a=b with the value 5 gives a\eb=i:5.
        out << Escaped(name).replace(QLatin1Char('='), QLatin1String("\\e")) << '=' << typed << '\n';
    }
    // The stream has a buffer of its own, which must reach the file before commit puts the file in
    // place.
    out.flush();
    return file.commit();
}

bool PropertyBag::LoadFromFile(const QString& path)
{
    // Cleared before anything can fail, so each early return below leaves the bag empty.
    m_entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QList<QPair<QString, QVariant>> entries;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The shortest line accepted has a name of one character and no text: in "n=s:" the '=' is
        // at 1 and the size is 4, just equals + 3. This check also makes the fixed offsets used
        // below valid.
        if (equals <= 0 || line.size() < equals + 3 || line.at(equals + 2) != QLatin1Char(':'))
            return false;
        QString name;
        if (!Unescaped(QString(line.left(equals)).replace(QLatin1String("\\e"), QLatin1String("=")), name))
            return false;
        const QChar type = line.at(equals + 1);
        const QString text = line.mid(equals + 3);
        QVariant value;
        bool ok = true;
        if (type == QLatin1Char('b')) {
            ok = text == QLatin1String("True") || text == QLatin1String("False");
            value = text == QLatin1String("True");
        } else if (type == QLatin1Char('i')) {
            // Whole numbers of each saved width come back as 64-bit signed values.
            value = text.toLongLong(&ok);
        } else if (type == QLatin1Char('d')) {
            value = text.toDouble(&ok);
        } else if (type == QLatin1Char('s')) {
            QString plain;
            ok = Unescaped(text, plain);
            value = plain;
        } else {
            ok = false;
        }
        if (!ok)
            return false;
        entries.append({name, value});
    }
    m_entries = entries;
    return true;
}

ActiveXControl::ActiveXControl(QWidget* parent) : QWidget(parent) {}

// Unlike names in the bag, property names here must match in case, because indexOfProperty
// compares them exactly.
QVariant ActiveXControl::GetPropertyByName(const QString& name) const
{
    const int index = metaObject()->indexOfProperty(name.toLatin1().constData());
    return index < 0 ? QVariant() : metaObject()->property(index).read(this);
}

bool ActiveXControl::SetPropertyByName(const QString& name, const QVariant& value)
{
    const int index = metaObject()->indexOfProperty(name.toLatin1().constData());
    return index >= 0 && metaObject()->property(index).write(this, value);
}

// The user mode starts as true, so a control whose container never calls SetAmbientUserMode raises
// the run-time error.
void ActiveXControl::RaiseSetNotPermitted(const QString& source) const
{
    Err::Raise(m_userMode ? Err::SetNotSupportedAtRuntime : Err::SetNotPermitted, {}, source);
}
