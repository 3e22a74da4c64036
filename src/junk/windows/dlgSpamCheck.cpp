/*
 * Builds a results window for one mail item and fills it from the spam filter and a sender check
 * passed in by the caller. The constructor lays out empty controls, and ShowSpamInfo then scores
 * the item, turns the score into a coloured verdict, lists the analysis, sizes the list to its
 * text and shows the window. A null filter or an empty sender check is allowed, and the steps that
 * need them are skipped or use fallback values. Closing the window destroys it.
 */
#include "junk/windows/dlgSpamCheck.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "core/ErrorTrap.h"
#include "core/modAPI.h"
#include "junk/clsSpamFilter.h"
#include "platform/err/Err.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MAPIFolder.h"

namespace {

const QString kSource = QStringLiteral("SpamCheck->ShowSpamInfo");

QLineEdit* ReadOnlyBox(const char* name, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    return box;
}

QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

}  // namespace

// The layouts and Qt parents own the controls. The filter and the sender check are only stored
// here and first used in ShowSpamInfo.
dlgSpamCheck::dlgSpamCheck(clsSpamFilter* filter, SenderCheck isJunkSender, QWidget* parent)
    : QDialog(parent), m_filter(filter), m_isJunkSender(std::move(isJunkSender))
{
    setObjectName(QStringLiteral("dlgSpamCheck"));
    setWindowTitle(QStringLiteral("Spam Results"));
    // Closing deletes the object, so it must be created with new, and a pointer to it must not be
    // used once the window has closed.
    setAttribute(Qt::WA_DeleteOnClose);

    Frame1 = new QGroupBox(QStringLiteral("Results"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Label1 = NamedLabel("Label1", QStringLiteral("Spam probability:"), Frame1);
    txtScore = ReadOnlyBox("txtScore", Frame1);
    chkIsJunkSender = new QCheckBox(QStringLiteral("Is from a blocked sender"), Frame1);
    chkIsJunkSender->setObjectName(QStringLiteral("chkIsJunkSender"));
    // Shows a fact; drawn as a normal box but takes no clicks or focus.
    chkIsJunkSender->setAttribute(Qt::WA_TransparentForMouseEvents);
    chkIsJunkSender->setFocusPolicy(Qt::NoFocus);
    Label2 = NamedLabel("Label2", QStringLiteral("Is in good corpus version:"), Frame1);
    txtGoodCorpusVersion = ReadOnlyBox("txtGoodCorpusVersion", Frame1);
    Label3 = NamedLabel("Label3", QStringLiteral("Is in bad corpus version:"), Frame1);
    txtBadCorpusVersion = ReadOnlyBox("txtBadCorpusVersion", Frame1);
    auto* results = new QGridLayout(Frame1);
    results->addWidget(Label1, 0, 0);
    results->addWidget(txtScore, 0, 1);
    results->addWidget(chkIsJunkSender, 1, 0, 1, 2);
    results->addWidget(Label2, 2, 0);
    results->addWidget(txtGoodCorpusVersion, 2, 1);
    results->addWidget(Label3, 3, 0);
    results->addWidget(txtBadCorpusVersion, 3, 1);

    Frame2 = new QGroupBox(QStringLiteral("Conclusion"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    txtSpamConclusion = ReadOnlyBox("txtSpamConclusion", Frame2);
    txtSpamConclusion->setAlignment(Qt::AlignCenter);
    QFont bold = txtSpamConclusion->font();
    bold.setBold(true);
    txtSpamConclusion->setFont(bold);
    (new QVBoxLayout(Frame2))->addWidget(txtSpamConclusion);

    Frame3 = new QGroupBox(QStringLiteral("Spam Analysis"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    lstAnalysis = new QListWidget(Frame3);
    lstAnalysis->setObjectName(QStringLiteral("lstAnalysis"));
    (new QVBoxLayout(Frame3))->addWidget(lstAnalysis);

    OKButton = new QPushButton(QStringLiteral("&OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addWidget(Frame2);
    // The stretch of 1 gives spare height to the analysis list, while the other rows keep their
    // natural height.
    layout->addWidget(Frame3, 1);
    layout->addWidget(OKButton, 0, Qt::AlignRight);
    resize(400, 440);

    // The result is kept because the destructor has to hand it back to RestoreFormOwner.
    m_previousOwner = SetFormOwnerToOutlook(this);
}

dlgSpamCheck::~dlgSpamCheck()
{
    RestoreFormOwner(this, m_previousOwner);
}

// Pending errors are logged after each step and the method carries on, so a failed score does not
// keep the later boxes from being filled.
void dlgSpamCheck::ShowSpamInfo(const Outlook::ItemPtr& theItem)
{
    Err::Attempt attempt;
    QString analysis;
    double probability = 0;
    if (m_filter)
        probability = m_filter->MessageSpamProbability(theItem, &analysis);
    LogPendingError(kSource);
    // Only the display is rounded to four decimals; the verdict below compares the unrounded
    // value.
    txtScore->setText(QString::number(probability, 'f', 4));

    const bool blocked = m_isJunkSender && m_isJunkSender(theItem);
    LogPendingError(kSource);
    chkIsJunkSender->setChecked(blocked);
    // A blocked sender overrides the score: a mail scoring 0.1 is judged as 1.0, though the score
    // box still shows 0.1000.
    const double verdict = blocked ? 1.0 : probability;
    const double spam = m_filter ? m_filter->MinimumSpamScore : 0.8;
    const double ham = m_filter ? m_filter->MaximumHamScore : 0.2;
    QString text = QStringLiteral("UNSURE");
    QColor colour(255, 255, 0);
    // Both comparisons are strict, so a verdict equal to a limit stays UNSURE. With limits 0.8 and
    // 0.2, 0.81 is SPAM, 0.8 and 0.2 are UNSURE, and 0.19 is Not spam.
    if (verdict > spam) {
        text = QStringLiteral("SPAM");
        colour = QColor(255, 0, 0);
    } else if (verdict < ham) {
        text = QStringLiteral("Not spam");
        colour = QColor(0, 255, 0);
    }
    txtSpamConclusion->setText(text);
    QPalette palette = txtSpamConclusion->palette();
    palette.setColor(QPalette::Base, colour);
    // Black text is set explicitly so that a theme with light text stays readable on these bright
    // backgrounds.
    palette.setColor(QPalette::Text, Qt::black);
    txtSpamConclusion->setPalette(palette);
    LogPendingError(kSource);

    lstAnalysis->clear();
    // Splitting an empty string yields one empty string, which would add a blank row.
    if (!analysis.isEmpty())
        lstAnalysis->addItems(analysis.split(QStringLiteral("\r\n")));
    if (m_filter) {
        lstAnalysis->addItem(QStringLiteral("Database good count: ") + QString::number(m_filter->GoodCount()));
        lstAnalysis->addItem(QStringLiteral("Database bad count: ") + QString::number(m_filter->BadCount()));
    }
    // Must follow the last addItem, since it measures the rows present now.
    FitAnalysisLines();
    LogPendingError(kSource);

    if (m_filter) {
        txtBadCorpusVersion->setText(QString::number(m_filter->MessageCorpusVersion(theItem, QStringLiteral("Bad"))));
        txtGoodCorpusVersion->setText(QString::number(m_filter->MessageCorpusVersion(theItem, QStringLiteral("Good"))));
    }
    LogPendingError(kSource);
    show();
}

void dlgSpamCheck::FitAnalysisLines()
{
    // The window grows (up to most of the screen's width) so that every analysis line shows whole.
    int widest = 0;
    for (int i = 0; i < lstAnalysis->count(); ++i)
        widest = qMax(widest, lstAnalysis->fontMetrics().horizontalAdvance(lstAnalysis->item(i)->text()));
    const QStyle* style = lstAnalysis->style();
    // Text width plus the frame and item margins on both sides, plus room for a vertical scroll
    // bar.
    int needed = widest + 2 * lstAnalysis->frameWidth() + 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1)
                 + style->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Multiplying before dividing keeps the integer result accurate: a 1920 pixel wide screen
    // gives a limit of 1536.
    if (const QScreen* screen = this->screen())
        needed = qMin(needed, screen->availableGeometry().width() * 4 / 5);
    lstAnalysis->setMinimumWidth(needed);
}
