#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <list>
#include <utility>

// Reads the internet header block of one message into a table of named values (names in lower
// case, the values of repeated or folded headers joined by CR LF) and answers questions about it:
// a header's value, the sender's and recipients' addresses, and the IPv4 addresses of the
// "Received" headers. It keeps no settings, never logs and never fails: members give empty text
// or 0 before a block is assigned.
class ClassMailHeaderReader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Mail READ mailText WRITE setMail)
    Q_PROPERTY(QString MailHeaders READ mailHeadersText WRITE setMailHeaders)
    Q_PROPERTY(QStringList MailHeadersArray READ MailHeadersArray)
    Q_PROPERTY(QString from READ from)
    Q_PROPERTY(QString FromSMTPAddress READ FromSMTPAddress)
    Q_PROPERTY(QString MailTo READ MailTo)
    Q_PROPERTY(QString cc READ cc)
    Q_PROPERTY(int NumberOfRecipients READ NumberOfRecipients)
    Q_PROPERTY(QString FirstReceivedFromIP READ FirstReceivedFromIP)
    Q_PROPERTY(int IPHopCount READ IPHopCount)
    Q_PROPERTY(QString IPTrail READ IPTrail)

public:
    explicit ClassMailHeaderReader(QObject* parent = nullptr) : QObject(parent) {}

    // Takes the header block of a whole message (the text before its first empty line; none when
    // it has no empty line). The same text again does nothing.
    void setMail(const QString& text);
    // Parses a header block, replacing the table.
    void setMailHeaders(const QString& block);
    // The texts last assigned.
    QString mailText() const { return m_mail; }
    QString mailHeadersText() const { return m_headers; }

    // "name: value" per header, in the table's order.
    QStringList MailHeadersArray() const;
    // The value of a header (any case, one trailing colon ignored), with the blank after its colon.
    Q_INVOKABLE QString HeaderItem(const QString& ItemName) const;
    QString from() const { return FromSMTPAddress(); }
    QString FromSMTPAddress() const;
    QString MailTo() const;
    QString cc() const;
    // The addresses in the header stored under exactly this (lower-case) name.
    Q_INVOKABLE QString ReadEmailAddressHeader(const QString& sHeader) const;
    int16_t NumberOfRecipients() const;
    QString FirstReceivedFromIP() const;
    int16_t IPHopCount() const;
    QString IPTrail() const;

    // Addresses as the address pattern finds them, in order, with the domain after the "@" (empty
    // when none follows). Runs in time linear in the text: the local part before each "@" is found
    // by one backward walk, and the pattern is applied once there.
    struct AddressMatch
    {
        QString address;
        QString domain;
    };
    static QList<AddressMatch> FindAddresses(const QString& text);
    // The matches joined by CR LF, in lower case.
    static QString ExtractEmailAddresses(const QString& text);

private:
    QString value(const QString& lowerName) const;
    QStringList receivedAddresses() const;
    static QStringList bracketed(const QString& text);

    QString m_mail;
    QString m_headers;
    // Names in the order they were last written, and where each one stands.
    using Entries = std::list<std::pair<QString, QString>>;
    Entries m_entries;
    QHash<QString, Entries::iterator> m_index;
};
