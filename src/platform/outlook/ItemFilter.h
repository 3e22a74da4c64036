#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

// The filter grammar of Items.Find and Items.Restrict, parsed once and evaluated per item.
//
//   filter     := or
//   or         := and { OR and }
//   and        := not { AND not }
//   not        := NOT not | "(" or ")" | comparison
//   comparison := "[" name "]" ( "=" | "<>" | "<" | ">" | "<=" | ">=" ) value
//   value      := "text with "" doubled" | 'text with '' doubled' | number | True | False
//
// Keywords are read without regard to case. Values take the type of the property they are
// compared with: text (compared without regard to case), number, date ("M/d/yyyy [h:mm[:ss]
// [AM|PM]]" or ISO 8601, local time; compared to the minute unless seconds are given) or yes/no.
namespace Outlook::detail {

class ItemFilter
{
public:
    ItemFilter();
    ~ItemFilter();
    ItemFilter(ItemFilter&&) noexcept;
    ItemFilter& operator=(ItemFilter&&) noexcept;

    // Parses the text; false (with the reason in error()) when it is not a filter.
    bool parse(const QString& text);
    QString error() const { return m_error; }

    // The property names the filter reads, as written (each once, without regard to case).
    QStringList names() const;

    // A property's value for one item: QString, a number (int, qint64 or double), QDateTime or
    // bool; std::nullopt when the item has no such property.
    using Lookup = std::function<std::optional<QVariant>(const QString& name)>;
    bool matches(const Lookup& lookup) const;

    // The text a property must equal (without regard to case) for an item to match: the filter
    // compares it with "=" to a text that is not empty, alone or joined to the rest by AND. None
    // otherwise.
    std::optional<QString> requiredText(const QString& name) const;

    struct Node;

private:
    std::unique_ptr<Node> m_root;
    QString m_error;
    QStringList m_names;
};

// Reads a date value of a filter; an invalid QDateTime when the text is not a date.
// secondsGiven tells whether the text gave the seconds.
QDateTime ParseFilterDate(const QString& text, bool* secondsGiven = nullptr);

}  // namespace Outlook::detail
