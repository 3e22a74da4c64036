// Training and scoring of mail items: the corpus marks, the message text, and the score that
// combines the marks, the words, the header tests and the links.
#include <QLocale>

#include "core/ErrorTrap.h"
#include "core/modGlobals.h"
#include "junk/clsCorpus.h"
#include "junk/clsSpamFilter.h"
#include "platform/err/Err.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/NameSpace.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A number in the general number form: at most 15 significant digits, no trailing zeros, the
// user's decimal separator (0.5, 0.25, 1; a computed 0.30000000000000004 reads 0.3).
QString General(double value)
{
    return QLocale().toString(value, 'g', 15);
}

QString HeldMarkKey(const QString& property, const Outlook::ItemPtr& item)
{
    return property + QLatin1Char('|') + item->EntryID();
}

void RequireItem(const Outlook::ItemPtr& item)
{
    if (!item)
        Err::Raise(Err::ObjectVariableNotSet);
}

}  // namespace

bool clsSpamFilter::GetSpamData(const Outlook::ItemPtr& item, QString& text, QString* headers)
{
    Err::Attempt attempt;
    PMapiWrapper mapi;
    mapi.Initialize();
    if (headers)
        *headers = mapi.GetOnePropString(item, MapiTag::PR_TRANSPORT_MESSAGE_HEADERS);
    bool readable = attempt.Succeeded();
    const QString body = mapi.GetOnePropString(item, MapiTag::PR_BODY);
    readable = readable && attempt.Succeeded();
    const QString subject = mapi.GetOnePropString(item, MapiTag::PR_SUBJECT);
    readable = readable && attempt.Succeeded();
    mapi.Uninitialize();
    Err::Clear();
    LogMessage(QStringLiteral("GetSpamData"), QStringLiteral("Got data"), -1);
    text = body + QLatin1Char(' ') + subject;
    return readable;
}

void clsSpamFilter::SetMessageCorpus(const Outlook::ItemPtr& item, const QString& name, int32_t version)
{
    RequireItem(item);
    if (Err::Failed())
        return;
    // A held mark may outlive its item: one deleted meanwhile has no properties left to mark.
    const Outlook::UserPropertiesPtr properties = item->UserProperties();
    if (!properties || Err::Failed())
        return;
    // Adding a mark the item already carries returns that mark; it then takes the new version.
    Outlook::UserPropertyPtr mark = properties->Add(QStringLiteral("Ost-SpamCorpus") + name, Outlook::olNumber);
    if (!mark || Err::Failed())
        return;
    mark->SetValue(version);
    if (!Err::Failed())
        item->Save();
}

void clsSpamFilter::WriteHeldMarks()
{
    if (m_heldMarks.isEmpty())
        return;
    Err::Attempt attempt;
    const Outlook::NameSpacePtr ns = gOutlook ? gOutlook->GetNamespace(QStringLiteral("MAPI")) : nullptr;
    Err::Clear();  // without a client each mark is its own write
    if (ns)
        ns->HoldWrites();
    for (const HeldMark& mark : std::as_const(m_heldMarks)) {
        SetMessageCorpus(mark.item, mark.name, mark.version);
        LogPendingError(QStringLiteral("SpamFilter->SaveTokenDatabase (mark)"));  // an item gone meanwhile
    }
    if (!ns || ns->WriteHeld())
        m_heldMarks.clear();
    else
        LogPendingError(QStringLiteral("SpamFilter->SaveTokenDatabase (marks)"));  // kept for the next save
}

int32_t clsSpamFilter::MessageCorpusVersion(const Outlook::ItemPtr& MSG, const QString& SearchCorpus, QString* Corpus)
{
    if (Corpus)
        Corpus->clear();
    const bool bad = SearchCorpus == QLatin1String("Bad") || SearchCorpus == QLatin1String("both");
    const bool good = SearchCorpus == QLatin1String("Good") || SearchCorpus == QLatin1String("both");
    if (!bad && !good)
        return 0;
    RequireItem(MSG);
    if (Err::Failed())
        return 0;
    const Outlook::UserPropertiesPtr properties = MSG->UserProperties();
    if (!properties || Err::Failed())
        return 0;
    auto read = [&](const QString& name, const char* label, int32_t& version) {
        if (const auto held = m_heldMarks.constFind(m_heldMarks.isEmpty() ? QString() : HeldMarkKey(name, MSG));
            held != m_heldMarks.constEnd()) {
            version = held->version;
        } else {
            const Outlook::UserPropertyPtr mark = properties->Find(name);
            if (!mark || Err::Failed())
                return false;
            version = mark->Value().toInt();
        }
        if (Corpus)
            *Corpus = QLatin1String(label);
        return true;
    };
    int32_t version = 0;
    if (bad && read(kBadMark, "bad", version))
        return version;
    if (good)
        read(kGoodMark, "good", version);
    return version;
}

int32_t clsSpamFilter::AddGoodMessage(const Outlook::ItemPtr& MSG)
{
    return AddMessage(MSG, true);
}

int32_t clsSpamFilter::AddBadMessage(const Outlook::ItemPtr& MSG)
{
    return AddMessage(MSG, false);
}

int32_t clsSpamFilter::AddMessage(const Outlook::ItemPtr& MSG, bool good)
{
    const QString source = good ? QStringLiteral("AddGoodMessage") : QStringLiteral("AddBadMessage");
    const QString name = good ? QStringLiteral("Good") : QStringLiteral("Bad");
    clsCorpus& body = good ? *m_goodBody : *m_badBody;
    clsCorpus& headerCorpus = good ? *m_goodHeaders : *m_badHeaders;
    Err::Attempt attempt;

    // An item whose mark or text cannot be read is not trained: it might be trained already, and
    // an empty text would only count a message without tokens.
    const int32_t version = MessageCorpusVersion(MSG, name);
    if (attempt.Failed()) {
        LogPendingError(QStringLiteral("SpamFilter->") + source);
        return 0;
    }
    if (version == body.CorpusVersion()) {
        LogMessage(source, good ? QStringLiteral("Message already in this corpus")
                                : QStringLiteral("Message already in bad corpus"), 4);
        return 0;
    }
    if (!good)
        LogMessage(source, QStringLiteral("Adding message data to bad corpus"), 4);
    QString text;
    QString headers;
    if (!GetSpamData(MSG, text, &headers)) {
        Err::Raise(Err::PathFileAccessError, QStringLiteral("The message cannot be read; it was not trained."));
        LogPendingError(QStringLiteral("SpamFilter->") + source);
        return 0;
    }
    // The mark goes on first: an item that cannot be marked is not trained, so that no later
    // pass trains it a second time. A held mark waits for the save of the tokens.
    if (m_markHolds > 0)
        m_heldMarks.insert(HeldMarkKey(good ? kGoodMark : kBadMark, MSG), {MSG, name, body.CorpusVersion()});
    else
        SetMessageCorpus(MSG, name, body.CorpusVersion());
    if (attempt.Failed()) {
        LogPendingError(QStringLiteral("SpamFilter->") + source);
        return 0;
    }
    const int32_t counted = body.ProcessData(text);
    headerCorpus.ProcessData(headers);
    ++(good ? m_goodCount : m_badCount);
    return counted;
}

// A message whose links were not all looked up may hide a listed one among those left: it is
// never taken for good mail on its links, but scored midway between the two thresholds at least.
double clsSpamFilter::AtLeastSuspect(double score, int32_t hostsNotAsked, QString& analysis) const
{
    const double suspect = (MaximumHamScore + MinimumSpamScore) / 2;
    if (score >= suspect)
        return score;
    analysis += QStringLiteral("Links not looked up: %1 hosts; scored as a suspect").arg(hostsNotAsked) + kCrLf;
    LogMessage(QStringLiteral("MessageSpamProbability"),
               QStringLiteral("%1 link hosts were not looked up in time; the message is scored as a suspect (%2)")
                   .arg(hostsNotAsked)
                   .arg(General(suspect)),
               0);
    return suspect;
}

double clsSpamFilter::MessageSpamProbability(const Outlook::ItemPtr& MSG, QString* strAnalysis)
{
    const bool wanted = strAnalysis && *strAnalysis != QLatin1String("x");
    QString discarded;
    QString& analysis = strAnalysis ? *strAnalysis : discarded;
    auto append = [&](const QString& text) {
        if (wanted)
            analysis += text;
    };

    double score = 0.5;
    QString found;
    const int32_t version = MessageCorpusVersion(MSG, QStringLiteral("both"), &found);
    if (Err::Failed())
        return score;
    if (found == QLatin1String("bad")) {
        if (version == BadCorpusVersion())
            score = 1;
        else
            found.clear();
    } else if (found == QLatin1String("good")) {
        if (version == GoodCorpusVersion())
            score = 0;
        else
            found.clear();
    }

    if (m_goodCount >= 10 && m_badCount >= 10) {
        QString text;
        GetSpamData(MSG, text, nullptr);  // the score reads no headers
        if (score == 0.5) {
            score = SpamProbability(text, wanted ? &analysis : nullptr, false);
        } else if (wanted) {
            QString tokens;
            const double ignored = SpamProbability(text, &tokens, false);
            analysis = QStringLiteral("Message found in corpus, analysis ignored.") + kCrLf + kCrLf + tokens + kCrLf
                       + QStringLiteral("Spam probability (ignored):") + QString::number(ignored, 'f', 8);
        }
    } else if (wanted) {
        analysis = QStringLiteral("Not enough message data for Bayesian analysis.");
    }

    if (found != QLatin1String("good")) {
        if (m_useExistingSpamHeaders) {
            const double h = MessageHeaderSpamAnalysis(MSG, wanted ? &analysis : nullptr);
            if (h > MinimumSpamScore) {
                append(QStringLiteral("Spam probability before header analysis: ") + General(score) + kCrLf);
                score = h;
            }
        }
        const bool none = strAnalysis && *strAnalysis == QLatin1String("x");
        if (!(none && score >= MinimumSpamScore)) {
            double share = 0;
            int32_t notAsked = 0;
            const bool listed = MessageBodyContainsSpamLinks(MSG, &share, &notAsked);
            if (Err::Failed())
                return score;
            // These lines are written even when no analysis is wanted, as the caller's text shows.
            if (listed) {
                analysis += kCrLf + QStringLiteral("Percentage of spam links: ") + General(share) + kCrLf;
                score = MinOf(1, score + share);
                if (m_spamLinksMeanDefiniteJunk)
                    score = 1;
            } else {
                analysis += kCrLf + QStringLiteral("Percentage of spam links: 0") + kCrLf;
                if (notAsked > 0)
                    score = AtLeastSuspect(score, notAsked, analysis);
            }
        }
    }

    if (score > MinimumSpamScore)
        ++SpamIdentified;
    ++MessagesChecked;
    return score;
}
