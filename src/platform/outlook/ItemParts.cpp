// The attachments and user properties of an item.
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>

#include "platform/err/Err.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/ItemFilter.h"
#include "platform/outlook/Session.h"
#include "platform/win/Clock.h"

namespace Outlook {

using detail::Raise;

// ---- Attachments ----

namespace {
// Removed attachments stay in the item's list with a flag, so positions are counted over this
// filtered copy. With three attachments and the second removed, position 2 is the former third.
// The copy shares the data objects, so a change made through it reaches the item.
std::vector<std::shared_ptr<detail::AttachmentData>> present(const ItemPtr& item)
{
    std::vector<std::shared_ptr<detail::AttachmentData>> out;
    for (const auto& a : item->data()->attachments)
        if (!a->removed)
            out.push_back(a);
    return out;
}
}  // namespace

int32_t Attachments::Count() const
{
    if (!m_item->alive())
        return 0;
    return int32_t(present(m_item).size());
}

// Positions run from 1 to Count(); zero, negative and larger values raise the bad index error and
// give null.
AttachmentPtr Attachments::Item(int32_t index) const
{
    if (!m_item->alive())
        return nullptr;
    const auto list = present(m_item);
    if (index < 1 || index > int32_t(list.size())) {
        detail::RaiseBadIndex();
        return nullptr;
    }
    return std::make_shared<Attachment>(m_item, list[size_t(index - 1)]);
}

// Reads the whole file into memory and leaves the rest to AddData. The type is checked before the
// file is opened, and the unnamed position argument is ignored, so a new attachment goes to the
// end of the list. An empty display name keeps the file name that AddData has set.
AttachmentPtr Attachments::Add(const QString& source, int32_t type, int32_t, const QString& displayName)
{
    if (!m_item->alive())
        return nullptr;
    if (type != olByValue) {
        Raise(Error::InvalidParameter, QStringLiteral("Only attachments by value are supported."));
        return nullptr;
    }
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        detail::Raise(Err::FileNotFound, QStringLiteral("Cannot find this file. Verify the path and file name are correct."));
        return nullptr;
    }
    AttachmentPtr a = AddData(QFileInfo(source).fileName(), file.readAll(), {});
    if (a && !displayName.isEmpty())
        a->SetDisplayName(displayName);
    return a;
}

AttachmentPtr Attachments::AddData(const QString& fileName, const QByteArray& data, const QString& mimeType)
{
    if (!m_item->alive())
        return nullptr;
    auto a = std::make_shared<detail::AttachmentData>();
    a->fileName = fileName;
    a->displayName = fileName;
    // Without a type from the caller, it is guessed from the file name and the content together.
    a->mimeType = mimeType.isEmpty() ? QMimeDatabase().mimeTypeForFileNameAndData(fileName, data).name() : mimeType;
    a->data = data;
    // Marks the bytes as held in memory; otherwise loaded() would ask the store for them.
    a->dataLoaded = true;
    a->size = int32_t(data.size());
    m_item->data()->attachments.push_back(a);
    m_item->data()->attachmentsDirty = true;
    m_item->data()->dirty = true;
    return std::make_shared<Attachment>(m_item, a);
}

void Attachments::Remove(int32_t index)
{
    if (auto a = Item(index))
        a->Delete();
}

// Guards the attachment's methods: the item is checked first, then the flag that Delete sets. The
// data is shared, so deleting through one handle makes the other handles to that attachment fail
// here too.
bool Attachment::alive() const
{
    if (!m_item->alive())
        return false;
    if (m_data->removed) {
        Raise(Error::ObjectNotFound, QStringLiteral("The attachment has been deleted."));
        return false;
    }
    return true;
}

QString Attachment::FileName() const { return alive() ? m_data->fileName : QString(); }
QString Attachment::DisplayName() const { return alive() ? m_data->displayName : QString(); }

void Attachment::SetDisplayName(const QString& value)
{
    if (!alive())
        return;
    m_data->displayName = value;
    m_item->data()->attachmentsDirty = true;
}

int32_t Attachment::Index() const
{
    if (!alive())
        return 0;
    const auto list = present(m_item);
    // Compares the data objects rather than names, because two attachments may have the same file
    // name. The result drops by one when an earlier attachment is removed.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == m_data)
            return int32_t(i + 1);
    return 0;
}

// Uses the recorded size while the bytes are not in memory, so asking for the size does not load
// them.
int32_t Attachment::Size() const { return alive() ? (m_data->dataLoaded ? int32_t(m_data->data.size()) : m_data->size) : 0; }
QString Attachment::MimeType() const { return alive() ? m_data->mimeType : QString(); }

// Reads the bytes from the store on first need and skips the store when they are already in
// memory. A failed read has raised its error by the time this returns false, so callers just
// return.
bool Attachment::loaded() const
{
    if (m_data->dataLoaded || m_item->data()->store->readAttachmentData(*m_data))
        return true;
    m_item->data()->store->raiseSqlError(QStringLiteral("The attachment could not be read"));
    return false;
}

QByteArray Attachment::Data() const
{
    if (!alive() || !loaded())
        return {};
    return m_data->data;
}

void Attachment::SaveAsFile(const QString& path) const
{
    if (!alive() || !loaded())
        return;
    const QByteArray& data = m_data->data;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        detail::Raise(Err::PathFileAccessError, QStringLiteral("Cannot save the attachment. %1").arg(file.errorString()));
    }
}

void Attachment::Delete()
{
    if (!alive())
        return;
    m_data->removed = true;
    m_item->data()->attachmentsDirty = true;
    m_item->data()->dirty = true;
}

// ---- UserProperties ----

namespace {
std::vector<std::shared_ptr<detail::UserPropertyData>> presentProperties(const ItemPtr& item)
{
    std::vector<std::shared_ptr<detail::UserPropertyData>> out;
    for (const auto& p : item->data()->properties)
        if (!p->removed)
            out.push_back(p);
    return out;
}

// The starting value has the variant type that SetValue stores for the same property type; a date
// starts as an invalid QDateTime, meaning no date.
QVariant emptyValue(int32_t type)
{
    switch (type) {
    case olNumber: return QVariant(0.0);
    case olDateTime: return QVariant(QDateTime());
    case olYesNo: return QVariant(false);
    default: return QVariant(QString());
    }
}
}  // namespace

int32_t UserProperties::Count() const
{
    if (!m_item->alive())
        return 0;
    return int32_t(presentProperties(m_item).size());
}

// A text is always taken as a name, so "2" looks for a property called 2, not the second one.
// Anything else is converted to a position from 1; a value that does not convert becomes 0 and
// raises the bad index error.
UserPropertyPtr UserProperties::Item(const QVariant& index) const
{
    if (!m_item->alive())
        return nullptr;
    if (index.typeId() == QMetaType::QString) {
        if (auto p = Find(index.toString()))
            return p;
        // Find gives null for an unknown name without raising, so the error is raised here.
        Raise(Error::ObjectNotFound, QStringLiteral("The property \"%1\" does not exist.").arg(index.toString()));
        return nullptr;
    }
    const auto list = presentProperties(m_item);
    const int i = index.toInt();
    if (i < 1 || i > int(list.size())) {
        detail::RaiseBadIndex();
        return nullptr;
    }
    return std::make_shared<UserProperty>(m_item, list[size_t(i - 1)]);
}

// Adding a name that exists with the same type returns the existing property with its value
// untouched, so repeated calls are harmless. The same name with another type is an error.
UserPropertyPtr UserProperties::Add(const QString& name, int32_t type, bool, int32_t)
{
    if (!m_item->alive())
        return nullptr;
    // Filters write property names between square brackets, so a name may not contain them.
    if (name.trimmed().isEmpty() || name.contains(u'[') || name.contains(u']')
        || (type != olText && type != olNumber && type != olDateTime && type != olYesNo)) {
        Raise(Error::InvalidParameter, QStringLiteral("One or more parameter values are not valid."));
        return nullptr;
    }
    // Only properties that are not removed are compared, so a deleted name can be added again,
    // even with another type.
    for (const auto& p : presentProperties(m_item)) {
        if (p->name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (p->type == type)
            return std::make_shared<UserProperty>(m_item, p);
        Raise(Error::OperationFailed, QStringLiteral("A property named \"%1\" of another type already exists.").arg(name));
        return nullptr;
    }
    auto p = std::make_shared<detail::UserPropertyData>();
    p->name = name;
    p->type = type;
    p->value = emptyValue(type);
    m_item->data()->properties.push_back(p);
    m_item->data()->propertiesDirty = true;
    return std::make_shared<UserProperty>(m_item, p);
}

UserPropertyPtr UserProperties::Find(const QString& name, bool) const
{
    if (!m_item->alive())
        return nullptr;
    for (const auto& p : presentProperties(m_item))
        if (p->name.compare(name, Qt::CaseInsensitive) == 0)
            return std::make_shared<UserProperty>(m_item, p);
    return nullptr;
}

void UserProperties::Remove(int32_t index)
{
    if (auto p = Item(index))
        p->Delete();
}

bool UserProperty::alive() const
{
    if (!m_item->alive())
        return false;
    if (m_data->removed) {
        Raise(Error::ObjectNotFound, QStringLiteral("The property has been deleted."));
        return false;
    }
    return true;
}

QString UserProperty::Name() const { return alive() ? m_data->name : QString(); }
int32_t UserProperty::Type() const { return alive() ? m_data->type : 0; }
QVariant UserProperty::Value() const
{
    if (!alive())
        return {};
    // Valid dates are handed out in local time; an invalid one is returned as stored.
    if (m_data->type == olDateTime && m_data->value.toDateTime().isValid())
        return m_data->value.toDateTime().toLocalTime();
    return m_data->value;
}

// Converts the value to the property's own type first and stores it only if that worked, so a type
// mismatch leaves the old value and the changed flag alone.
void UserProperty::SetValue(const QVariant& value)
{
    if (!alive())
        return;
    QVariant converted;
    bool ok = true;
    switch (m_data->type) {
    case olNumber:
        converted = value.toDouble(&ok);
        break;
    case olDateTime:
        if (value.typeId() == QMetaType::QDateTime) {
            converted = value;
        } else if (value.typeId() == QMetaType::QDate) {
            // A date without a time becomes midnight local time.
            converted = QDateTime(value.toDate(), QTime(0, 0));
        } else if (value.typeId() == QMetaType::QString) {
            QDateTime t = detail::ParseFilterDate(value.toString());
            if (!t.isValid())
                t = QDateTime::fromString(value.toString(), Qt::ISODate);
            // Empty text is accepted and can clear the date; other text that neither reader
            // understands is a type mismatch.
            ok = t.isValid() || value.toString().isEmpty();
            converted = t;
        } else {
            // Of the remaining variant types only an invalid QVariant is accepted, and it clears
            // the date; a number is refused.
            ok = !value.isValid();
            converted = QDateTime();
        }
        break;
    case olYesNo:
        if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString().trimmed().toLower();
            // Text must be one of these words after trimming and lowering: " Yes " gives true, "0"
            // gives false, and "maybe" or "2" is refused. A number takes the other branch, where 2
            // counts as true.
            ok = t == u"true" || t == u"false" || t == u"yes" || t == u"no" || t == u"0" || t == u"-1" || t == u"1";
            converted = t == u"true" || t == u"yes" || t == u"-1" || t == u"1";
        } else {
            ok = value.canConvert<bool>();
            converted = value.toBool();
        }
        break;
    default:
        converted = value.toString();
        break;
    }
    if (!ok) {
        detail::Raise(Err::TypeMismatch);
        return;
    }
    m_data->value = converted;
    m_item->data()->propertiesDirty = true;
}

void UserProperty::Delete()
{
    if (!alive())
        return;
    // The entry stays in the list with its flag set, so handles still held elsewhere report the
    // deletion instead of reading a value.
    m_data->removed = true;
    m_item->data()->propertiesDirty = true;
}

}  // namespace Outlook
