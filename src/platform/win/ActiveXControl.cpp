#include "platform/win/ActiveXControl.h"

#include <QMetaProperty>

#include "platform/err/Err.h"

QVariant PropertyBag::ReadProperty(const QString& name, const QVariant& defaultValue) const
{
    for (const auto& entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return defaultValue;
}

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

ActiveXControl::ActiveXControl(QWidget* parent) : QWidget(parent) {}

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

void ActiveXControl::RaiseSetNotPermitted(const QString& source) const
{
    Err::Raise(m_userMode ? Err::SetNotSupportedAtRuntime : Err::SetNotPermitted, {}, source);
}
