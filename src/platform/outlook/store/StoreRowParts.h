#pragma once
// The recipients and user properties of a message, held in its row as two blobs: written and read
// with the row itself, so that a delivery, a move and a read of a message each touch one row
// rather than rows of two more tables and their indexes.
//
// A blob is a sequence of entries, each text a varint byte count and its UTF-8 bytes, each
// number a varint:
//   recipient: type, name, address
//   property:  name, type, value (text: a text; number: 8 bytes of an IEEE double, little-endian;
//              date: 0 for none, or 1 and 8 bytes of milliseconds since the epoch, little-endian;
//              yes/no: 0 or 1)
// An empty list is a Null column.
#include <QByteArray>
#include <QVariant>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/outlook/Session.h"

namespace Outlook::detail {

QByteArray EncodeRecipients(const std::vector<std::shared_ptr<RecipientData>>& recipients);
// False (the list as far as it was read) when the bytes are not such a list.
bool DecodeRecipients(std::string_view bytes, std::vector<std::shared_ptr<RecipientData>>& recipients);

// The properties not removed, in their order.
QByteArray EncodeProperties(const std::vector<std::shared_ptr<UserPropertyData>>& properties);
bool DecodeProperties(std::string_view bytes, std::vector<std::shared_ptr<UserPropertyData>>& properties);

// What the row's copy_of column holds for these properties, the key its index finds a copy by:
// the value of the text property kCopyOfProperty case-folded; an empty text when a property of
// that name has another type (a filter must then look at the row itself); Null when there is none.
std::optional<QString> CopyOfKey(const std::vector<std::shared_ptr<UserPropertyData>>& properties);
QString CopyOfKeyOf(const QString& value);

}  // namespace Outlook::detail
