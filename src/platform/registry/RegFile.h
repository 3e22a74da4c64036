#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>

// The in-memory tree of one registry root and its REGEDIT4 text form.
//
// The file is UTF-8 text, lines ending in CR LF:
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\X]
//   @="default text"
//   "Name"="a\\b \"quoted\""        REG_SZ; "\" and '"' escaped as \\ and \"
//   "N"=dword:0000001a              REG_DWORD
//   "Bin"=hex:0a,ff                 REG_BINARY
//   "Other"=hex(2):41,00,00,00      any other type, or a text that cannot stand on one line: the
//                                   stored bytes as they are
// Every key has its own line, also one without values, so empty keys survive.
namespace Registry::RegFile {

struct Value
{
    QString name;
    uint32_t type = 0;
    QByteArray data;
};

struct Key
{
    QString name;
    QList<Value> values;                            // in the order first set
    std::map<QString, std::unique_ptr<Key>> subKeys;  // by folded name, so sorted without case

    Key* find(const QString& name) const;
    Key* findOrCreate(const QString& name, bool* created = nullptr);
    Value* findValue(const QString& name);
    int valueIndex(const QString& name) const;
    bool erase(const QString& name);
};

// The name under which names compare without regard to case.
QString fold(const QString& name);

// The text of a tree; rootName is the long root name that begins every key line.
QByteArray serialize(const Key& root, const QString& rootName);

struct ParseResult
{
    std::unique_ptr<Key> root;
    QStringList problems;  // "line N: what", one per unreadable line or header fault
    int firstBadLine = 0;
};
// Reads what can be read; a line that cannot be read is skipped and noted.
ParseResult parse(const QByteArray& text, const QString& rootName);

// A text between double quotes with "\" and '"' escaped.
QString quote(const QString& text);
// Reads a quoted text from line at *pos (the opening quote). "\\" and "\"" are unescaped; a
// backslash before any other character stays as it is, as hand-written paths hold them. On success
// *pos is just past the closing quote; false when the text has no closing quote.
bool unquote(const QString& line, qsizetype* pos, QString* text);

// One line of a file: UTF-8, or, when it is not valid UTF-8, an 8-bit code page (Latin-1).
QString decodeLine(const QByteArray& bytes);

// Bytes as two-digit hexadecimal pairs joined by ",", lower case ("0a,ff").
QString hexList(const QByteArray& bytes);
// The reverse; blanks and a line-continuation "\" are ignored. False on anything else.
bool parseHexList(const QString& text, QByteArray* bytes);

}  // namespace Registry::RegFile
