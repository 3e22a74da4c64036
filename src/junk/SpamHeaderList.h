#pragma once
#include <QList>
#include <QString>

// Whether a text reads as a number: optional blanks, an optional sign, digits with an optional "."
// decimal point (or a point and digits), an optional exponent ("1e3" is a number), optional blanks.
// Header tests and their window decide with it whether a Criteria is a score maximum.
bool ReadsAsNumber(const QString& text);
// The number a text reads as; 0 (ok false) when it does not.
double NumberValue(const QString& text, bool* ok = nullptr);

// The header tests: Header to Criteria, in the order they run (the order of loading and of later
// additions). Header names are compared without regard to case, as the table's key is.
class SpamHeaderList
{
public:
    struct Test
    {
        QString header;
        QString criteria;
        bool operator==(const Test&) const = default;
    };

    bool contains(const QString& header) const { return indexOf(header) >= 0; }
    QString criteria(const QString& header) const;
    // Adds a test at the end; a test of the same name (in any case) is replaced and moves there.
    void add(const QString& header, const QString& criteria);
    void remove(const QString& header);
    void clear() { m_tests.clear(); }
    int32_t count() const { return int32_t(m_tests.size()); }
    const QList<Test>& tests() const { return m_tests; }

private:
    qsizetype indexOf(const QString& header) const;

    QList<Test> m_tests;
};
