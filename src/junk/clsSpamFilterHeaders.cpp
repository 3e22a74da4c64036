// Header tests: the user's tests of what a message's headers already say, kept in table "Spam
// Headers", and six fixed header heuristics.
#include <QRegularExpression>
#include <algorithm>

#include "core/ErrorTrap.h"
#include "junk/ClassMailHeaderReader.h"
#include "junk/clsSpamFilter.h"
#include "junk/dns/modDNSLookup.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/jet/Recordset.h"
#include "platform/mapi/PMapiWrapper.h"
#include "store/classRulesDatabase.h"

namespace {
// The first run of digits and points in a header value, with the sign written before it: upstream
// filters give clean mail negative scores ("hits=-4.5"). A sign right after a letter or digit
// belongs to a word ("abc-4"), not to the number. A number may begin with its point ("hits=.5").
const QRegularExpression kScore(QStringLiteral("(?:(?<!\\w)[+-])?(?:\\b|(?<![\\w.])(?=\\.\\d))[\\d.]+\\b"));
// Raised by hand for a maximum of 0, since a floating-point division by zero gives infinity or NaN
// and no error.
constexpr int32_t kDivisionByZero = 11;
}

void clsSpamFilter::LoadSpamHeaders()
{
    const QString source = QStringLiteral("SpamFilter->LoadSpamHeaders");
    LogMessage(QStringLiteral("LoadSpamHeaders"), QStringLiteral("reading spam header analysis"), 4);
    m_spamHeaders.clear();
    if (!m_db)
        return;
    Err::Attempt attempt;
    Jet::RecordsetPtr rs = m_db->GetRS(QStringLiteral("SELECT * FROM [Spam Headers];"));
    // At start-up a table that cannot be read leaves both the tests and their saved copy empty.
    // They compare equal, so SaveTokenDatabase does not rewrite the table with no rows.
    if (!rs) {
        Err::Clear();  // the gateway has logged it
        return;
    }
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString header = rs->Value(QStringLiteral("Header")).toString();
        const QString criteria = rs->Value(QStringLiteral("Criteria")).toString();
        // A row whose values failed to read is logged and skipped, and of several rows for one
        // header the first wins.
        if (!LogPendingError(source) && !m_spamHeaders.contains(header))
            m_spamHeaders.add(header, criteria);
    }
    LogPendingError(source);
    rs->Close();
    LogPendingError(source);
    // Copied from the list as loaded, so skipped rows do not count as a change to save.
    m_savedSpamHeaders = m_spamHeaders.tests();
    LogMessage(QStringLiteral("LoadSpamHeaders"), QString::number(m_spamHeaders.count()) + QStringLiteral(" headers read"), 4);
}

void clsSpamFilter::SaveSpamHeaders()
{
    LogMessage(QStringLiteral("SaveSpamHeaders"), QStringLiteral("saving"), 4);
    Err::Attempt attempt;
    Jet::Connection* connection = m_db ? m_db->Connection() : nullptr;
    if (!connection || !connection->IsOpen()) {
        Err::Raise(Err::ObjectVariableNotSet, QStringLiteral("The rules database is not open"));
    } else if (connection->BeginTrans()) {
        // Bound values carry any text faithfully; the old rows go only when every new one is in.
        bool written = connection->Execute(QStringLiteral("DELETE FROM [Spam Headers];")) >= 0 && !attempt.Failed();
        for (const SpamHeaderList::Test& test : m_spamHeaders.tests()) {
            // Covers a failed DELETE as well as a failed INSERT: the first failure ends the
            // writing and leads to the rollback below.
            if (!written)
                break;
            // Each INSERT must report exactly one row. Null strings are bound as empty text,
            // because an empty criteria is meaningful: it makes a presence test.
            written = connection->Execute(QStringLiteral("INSERT INTO [Spam Headers] (Header, Criteria) VALUES (?, ?);"),
                                          {test.header.isNull() ? QStringLiteral("") : test.header, test.criteria.isNull() ? QStringLiteral("") : test.criteria})
                          == 1
                      && !attempt.Failed();
        }
        if (written && connection->CommitTrans()) {
            // Moved on only after the commit. After a failure the lists still differ, so the next
            // SaveTokenDatabase tries again.
            m_savedSpamHeaders = m_spamHeaders.tests();
        } else {
            // The error is taken before the rollback can disturb it; a write that failed without
            // raising one gets the general text instead.
            const Err::Record failure = attempt.Take();
            connection->RollbackTrans();
            Err::Raise(failure.number ? failure : Err::Record{Err::DeviceIOError, QStringLiteral("Saving the header tests failed"), {}});
        }
    }
    LogPendingError(QStringLiteral("SpamFilter->SaveSpamHeaders"));
}

double clsSpamFilter::MessageHeaderSpamAnalysis(const Outlook::ItemPtr& oMessage, QString* strAnalysis)
{
    const QString source = QStringLiteral("SpamFilter->MessageHeaderSpamAnalysis");
    const QString name = QStringLiteral("MessageHeaderSpamAnalysis");
    QString headers;
    {
        Err::Attempt attempt;
        if (!oMessage)
            Err::Raise(Err::ObjectVariableNotSet);
        else
            headers = m_mapi->GetOneProp(oMessage, MapiTag::PR_TRANSPORT_MESSAGE_HEADERS).toString();
        // Unreadable headers give 0, the same result as when no test fires.
        if (LogPendingError(source))
            return 0;
    }
    ClassMailHeaderReader reader;
    // The transport headers are the header block alone: one stored without the empty line that
    // closes it is taken whole.
    if (headers.contains(QStringLiteral("\r\n\r\n")) || headers.contains(QStringLiteral("\n\n"))) {
        reader.setMail(headers);
    } else {
        // Strips any mix of closing line ends, so "Subject: a\r\n" is handed over as "Subject: a".
        while (headers.endsWith(QLatin1Char('\n')) || headers.endsWith(QLatin1Char('\r')))
            headers.chop(1);
        reader.setMailHeaders(headers);
    }
    // List order matters, because the first test that gives a result ends the loop: a score test
    // returning 0.1 hides a later contains test that would have returned 1.
    for (const SpamHeaderList::Test& test : m_spamHeaders.tests()) {
        const QString value = reader.HeaderItem(test.header);
        // A missing header and one with an empty value are treated alike, so even a presence test
        // does not fire on a header without text.
        if (value.isEmpty())
            continue;
        LogMessage(name, QStringLiteral("checking ") + value, 5);
        // The criteria choose the kind of test. Empty asks only for presence, text such as "Yes"
        // is searched for ignoring case, and a number such as "10" is the maximum of a score, so a
        // bare number cannot be searched for as text.
        bool hit = test.criteria.isEmpty();
        if (!hit && !ReadsAsNumber(test.criteria)) {
            hit = value.toLower().contains(test.criteria.toLower());
        } else if (!hit) {
            // A value without any number counts as score 0, which is a result: with a usable
            // maximum the method returns 0 and later tests are not tried.
            QString scoreText = QStringLiteral("0.0");
            const QRegularExpressionMatch m = kScore.match(value);
            if (m.hasMatch())
                scoreText = m.captured(0);
            // The pattern takes a run like "1.2.3" whole, so a match may still not read as a
            // number.
            bool scoreOk = false;
            const double score = NumberValue(scoreText, &scoreOk);
            // With a maximum of 10, "hits=7.5 required=5" gives 7.5 / 10 = 0.75, "hits=-4.5" gives
            // -0.45 raised to 0, and "hits=12" gives 1.2 cut to 1.
            const double maximum = NumberValue(test.criteria);
            if (scoreOk && maximum != 0) {
                LogMessage(name, QStringLiteral("Spam score read from header = ") + scoreText, 4);
                // A probability: a negative score is below every threshold, one past its maximum
                // is certain spam.
                return std::clamp(score / maximum, 0.0, 1.0);
            }
            // Raised only to be logged by the next line; the loop then goes on, so one unusable
            // test does not stop the others.
            Err::Raise(maximum == 0 ? kDivisionByZero : int32_t(Err::TypeMismatch),
                       maximum == 0 ? QStringLiteral("The maximum score of header test \"%1\" is 0").arg(test.header)
                                    : QStringLiteral("\"%1\" is not a number").arg(scoreText));
            LogPendingError(source);
            LogMessage(name, QStringLiteral("failed to parse spam score from \"") + value + QLatin1Char('"'), 4);
            continue;
        }
        if (!hit)
            continue;
        // The line is appended, so text already in the analysis stays. Score tests have returned
        // by now and add none.
        if (strAnalysis && *strAnalysis != QLatin1String("x"))
            *strAnalysis += test.header + QStringLiteral(": ") + value + QStringLiteral("\r\n");
        return 1.0;
    }
    return 0;
}

int16_t clsSpamFilter::MessageHeaderSpamProbability(const Outlook::ItemPtr& MSG, QString* /*strAnalysis*/)
{
    QString headers;
    {
        Err::Attempt attempt;
        if (!MSG)
            Err::Raise(Err::ObjectVariableNotSet);
        else
            headers = m_mapi->GetOneProp(MSG, MapiTag::PR_TRANSPORT_MESSAGE_HEADERS).toString();
        // A failed read ends here with 0, before empty headers could score as a missing recipient.
        if (LogPendingError(QStringLiteral("SpamFilter->MessageHeaderSpamProbability")))
            return 0;
    }
    ClassMailHeaderReader reader;
    reader.setMailHeaders(headers);
    const QString to = reader.MailTo();
    int16_t count = 0;
    // Each condition adds 1 when true. The tests overlap: if sender and recipient both read as
    // empty, this one and the next add 2 together.
    count += to.isEmpty();
    count += reader.from() == to;
    count += !reader.HeaderItem(QStringLiteral("bcc")).isEmpty();
    count += !reader.HeaderItem(QStringLiteral("X-UIDL")).isEmpty();
    // Ten recipients add nothing, eleven add 1.
    count += reader.NumberOfRecipients() > 10;
    // This runs whatever the earlier tests gave, and it can wait on the network, unlike the
    // others, which read only the parsed headers.
    count += IsIPBlocklisted(reader.FirstReceivedFromIP());
    return count;
}

bool clsSpamFilter::IsIPBlocklisted(const QString& address)
{
    // A DNS blocklist answers only for addresses it lists, so any answer means listed. An empty
    // result, whatever its cause, counts as not listed.
    return !DNSLookup(IpBlocklistZone, address).isEmpty();
}
