// The options window's Antispam page: the spam filter's two thresholds in percent, the junk-mail
// switches and the header tests window.
#include "host/frmControl.h"

#include "core/modOptions.h"
#include "engine/classOstrel.h"
#include "host/UpDownArrows.h"
#include "junk/clsSpamFilter.h"
#include "junk/windows/dlgSpamHeaders.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"
#include "store/classRulesDatabase.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A threshold as the filter keeps it, from the text of its box: percent to probability, within
// 10 % and 100 %.
double thresholdOf(const QLineEdit* box)
{
    // The value is clamped after the division, so the result lies between 0.1 and 1.0 whatever the
    // box holds. "85" gives 0.85, "5" gives 0.05 and is raised to 0.1, and an empty or unreadable
    // text counts as 0 and also ends at 0.1. The box itself accepts 0 to 100, so the number in use
    // can differ from the one on screen.
    return qBound(0.1, frmControl::TypedNumber(box->text()).value_or(0.0) / 100.0, 1.0);
}

}  // namespace

// One decimal, written with the default locale's decimal sign, so TypedNumber has to read that
// same form back. Showing a value rounds it: a stored 0.8512 appears as 85.1, and the next Apply
// stores 0.851.
QString frmControl::PercentText(double x) { return QLocale().toString(x, 'f', 1); }

void frmControl::buildAntispamPage()
{
    // The index 2 is also the one AntispamThresholdsValid passes to ShowOptions, so the two must
    // change together.
    QWidget* page = picOptions[2];
    Frame10 = makeFrame(page, "Frame10", QStringLiteral("Antispam Levels"));
    Label3 = makeLabel(Frame10, "Label3", QStringLiteral("Minimum spam probability for junk mail:"));
    txtMinimumSpamScore = makeNumberBox(Frame10, "txtMinimumSpamScore", "UpDownMinSpamScore", UpDownMinSpamScore);
    // The two starting texts are set before the boxes are connected below, so they do not mark the
    // window as changed. They remain on screen when LoadAntispamOptions finds no filter to read
    // from.
    txtMinimumSpamScore->setText(QStringLiteral("90.0"));
    Label5 = makeLabel(Frame10, "Label5", QStringLiteral("%"));
    Label2 = makeLabel(Frame10, "Label2", QStringLiteral("Maximum spam probability for legitimate mail:"),
                       QStringLiteral("This option only has an effect if Junk Suspects folder is in use."));
    txtMaximumHamScore = makeNumberBox(Frame10, "txtMaximumHamScore", "UpDownMaxHamScore", UpDownMaxHamScore);
    txtMaximumHamScore->setText(QStringLiteral("30.0"));
    Label4 = makeLabel(Frame10, "Label4", QStringLiteral("%"));
    auto* levels = new QGridLayout(Frame10);
    levels->setHorizontalSpacing(4);
    levels->setVerticalSpacing(4);
    levels->addWidget(Label3, 0, 0);
    levels->addWidget(txtMinimumSpamScore, 0, 1);
    levels->addWidget(UpDownMinSpamScore, 0, 2);
    levels->addWidget(Label5, 0, 3);
    levels->addWidget(Label2, 1, 0);
    levels->addWidget(txtMaximumHamScore, 1, 1);
    levels->addWidget(UpDownMaxHamScore, 1, 2);
    levels->addWidget(Label4, 1, 3);
    levels->setColumnStretch(4, 1);

    Frame3 = makeFrame(page, "Frame3", QStringLiteral("Antispam Options"));
    chkJunk = makeCheck(Frame3, "chkJunk", QStringLiteral("Enable antispam engine"),
                        QStringLiteral("If enabled, any mail that is not matched to a rule will be processed by the spam engine"));
    chkUseJunkSuspects = makeCheck(Frame3, "chkUseJunkSuspects", QStringLiteral("Use Junk Suspects folder"),
                                   QStringLiteral("Move any messages that are above the maximum probability for ham, but "
                                                  "below the minimum possibility for spam, to the Junk Suspects folder"));
    chkUseSpamHeaders = makeCheck(Frame3, "chkUseSpamHeaders", QStringLiteral("Use existing spam analysis in message headers"),
                                  QStringLiteral("Any antispam details already in the message headers can be read and "
                                                 "used (e.g. BTYahoo antispam measures)"));
    chkSpamLinksDefiniteSpam =
        makeCheck(Frame3, "chkSpamLinksDefiniteSpam", QStringLiteral("If message contains spam links, mark as definite spam"),
                  QStringLiteral("If a message is found to contain a link to a known spam site, checking this option will "
                                 "mark the message as spam.  If unchecked, probability is calculated by the ratio of spam "
                                 "links to total links"));
    chkBalanceSpamDatabase =
        makeCheck(Frame3, "chkBalanceSpamDatabase", QStringLiteral("Automatically balance good and bad email database"),
                  QStringLiteral("The number of good and bad items in the antispam database will be balanced "
                                 "automatically.  If there are more bad than good items, any items processed by a rule "
                                 "are assumed to be good and added to the database."));
    cmdEditSpamHeaderList = new QPushButton(QStringLiteral("Edit..."), Frame3);
    cmdEditSpamHeaderList->setObjectName(QStringLiteral("cmdEditSpamHeaderList"));
    cmdEditSpamHeaderList->setAutoDefault(false);
    auto* options = new QGridLayout(Frame3);
    options->setVerticalSpacing(2);
    int row = 0;
    // The order of this list decides the rows. chkUseSpamHeaders is third and lands in row 2, the
    // row written out for the Edit button below; moving a box in the list means changing that
    // number too.
    for (QCheckBox* box : {chkJunk, chkUseJunkSuspects, chkUseSpamHeaders, chkSpamLinksDefiniteSpam, chkBalanceSpamDatabase})
        options->addWidget(box, row++, 0);
    // Beside the header switch: the tests it edits are header tests.
    options->addWidget(cmdEditSpamHeaderList, 2, 1);
    options->setColumnStretch(0, 1);

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Frame10);
    column->addWidget(Frame3);
    column->addStretch();

    // One slot serves both boxes, so each connection captures the box it belongs to.
    for (QLineEdit* box : {txtMinimumSpamScore, txtMaximumHamScore})
        connect(box, &QLineEdit::textChanged, this, [this, box] { ScoreText_Change(box); });
    connect(UpDownMinSpamScore, &UpDownArrows::UpClick, this, [this] { ScoreUpDown_Change(txtMinimumSpamScore, 1); });
    connect(UpDownMinSpamScore, &UpDownArrows::DownClick, this, [this] { ScoreUpDown_Change(txtMinimumSpamScore, -1); });
    connect(UpDownMaxHamScore, &UpDownArrows::UpClick, this, [this] { ScoreUpDown_Change(txtMaximumHamScore, 1); });
    connect(UpDownMaxHamScore, &UpDownArrows::DownClick, this, [this] { ScoreUpDown_Change(txtMaximumHamScore, -1); });
    // Every check box inside Frame3 is found here, so a switch added to that frame marks the
    // window as changed without a line of its own. The signal toggled also fires when code changes
    // a box, so loading the page can call SetDirty as well.
    for (QCheckBox* box : Frame3->findChildren<QCheckBox*>())
        connect(box, &QCheckBox::toggled, this, &frmControl::SetDirty);
    connect(cmdEditSpamHeaderList, &QPushButton::clicked, this, &frmControl::cmdEditSpamHeaderList_Click);
}

// Copies the state of the running engine and its filter into the widgets; the option store is not
// read here. Two switches come from the engine and the other values from the filter.
void frmControl::LoadAntispamOptions()
{
    Err::Attempt guard;
    clsSpamFilter* filter = m_engine ? m_engine->SpamFilter() : nullptr;
    if (!filter)
        return;  // the rest of the page stays as it was
    chkJunk->setChecked(m_engine->SpamEngineEnabled());
    chkUseJunkSuspects->setChecked(m_engine->UseJunkSuspectsFolder());
    chkUseSpamHeaders->setChecked(filter->UseExistingSpamHeaders());
    chkSpamLinksDefiniteSpam->setChecked(filter->SpamLinksMeanDefiniteJunk());
    chkBalanceSpamDatabase->setChecked(filter->BalanceMessageData());
    // The filter holds probabilities and the boxes show percent, so 0.3 becomes "30.0". Setting
    // the text runs ScoreText_Change just as typing does.
    txtMaximumHamScore->setText(PercentText(filter->MaximumHamScore * 100.0));
    txtMinimumSpamScore->setText(PercentText(filter->MinimumSpamScore * 100.0));
}

// Compares the thresholds as they would be stored, after clamping, rather than as typed.
// Legitimate 95 with junk 90 is refused. Equal values pass, so 5 and 3 pass too, because both are
// raised to 10 %. SaveAntispamOptions does not repeat this check, so it has to run first, as
// ApplyOptions does.
bool frmControl::AntispamThresholdsValid()
{
    const double ham = thresholdOf(txtMaximumHamScore);
    const double spam = thresholdOf(txtMinimumSpamScore);
    if (ham <= spam)
        return true;
    // Apply can be pressed from another page, so the page with the two boxes is brought forward
    // before the message appears.
    ShowOptions(2, true);
    // The message quotes the clamped numbers, which may differ from the boxes. Both are filled in
    // by a single arg call, and the percent sign after each marker is literal text.
    MsgBox(QStringLiteral("The maximum spam probability for legitimate mail (%1%) is above the minimum spam probability "
                          "for junk mail (%2%).\n\nLower the first or raise the second; nothing was saved.")
               .arg(PercentText(ham * 100.0), PercentText(spam * 100.0)),
           vbOKOnly | vbExclamation, QStringLiteral("Ostrel Options"));
    return false;
}

// Hands the page to the engine and the filter, so that the running program uses it, and writes the
// filter's values to the option store. ApplyOptions calls it as one of the page saves.
void frmControl::SaveAntispamOptions()
{
    // Each save gets an attempt of its own, which ends before the next save begins.
    auto step = [](auto&& save) {
        Err::Attempt attempt;
        save();
    };
    // The filter is reached through the engine, so without an engine it is null too and the method
    // ends at the check below with nothing saved.
    clsSpamFilter* filter = m_engine ? m_engine->SpamFilter() : nullptr;
    if (m_engine) {
        step([&] { m_engine->setSpamEngineEnabled(chkJunk->isChecked()); });
        // One setting, which the filter, the analysers and the queue all read.
        step([&] { m_engine->setUseJunkSuspectsFolder(chkUseJunkSuspects->isChecked()); });
    }
    if (!filter)
        return;
    // The filter's setter changes the value in use and SaveBoolean writes the stored one. Both
    // take the state of the same box, which keeps them equal.
    step([&] {
        filter->setUseExistingSpamHeaders(chkUseSpamHeaders->isChecked());
        SaveBoolean(kOptionAntispamUseExistingSpamHeaders, chkUseSpamHeaders->isChecked());
    });
    step([&] {
        filter->setBalanceMessageData(chkBalanceSpamDatabase->isChecked());
        SaveBoolean(kOptionAntispamBalanceDatabase, chkBalanceSpamDatabase->isChecked());
    });
    step([&] {
        filter->setSpamLinksMeanDefiniteJunk(chkSpamLinksDefiniteSpam->isChecked());
        SaveBoolean(kOptionAntispamSpamLinksDefiniteSpam, chkSpamLinksDefiniteSpam->isChecked());
    });
    // Stored with the other options of the Apply (the engine stores them again when the window
    // closes).
    filter->MaximumHamScore = thresholdOf(txtMaximumHamScore);
    filter->MinimumSpamScore = thresholdOf(txtMinimumSpamScore);
    // The filter already has the new thresholds here, even if there is no option store to write
    // to. What is stored is the clamped probability, not the percentage: "85" is kept as 0.85.
    if (classRulesDatabase* db = Options()) {
        SaveOption(*db, kOptionAntispamMaximumHamScore, filter->MaximumHamScore);
        SaveOption(*db, kOptionAntispamMinimumSpamScore, filter->MinimumSpamScore);
    }
}

// Runs on every change of a threshold box, whether typed, stepped by the arrows or loaded.
void frmControl::ScoreText_Change(QLineEdit* box)
{
    // An emptied box stays empty, so that what the user types next is the whole text; it counts
    // as 0 when it is read. Any other text that is no number counts as 0 at once.
    if (box->text().trimmed().isEmpty()) {
        SetDirty();
        return;
    }
    double x = TypedNumber(box->text()).value_or(0.0);
    // The ends are included, so "0" is rewritten as "0.0" and "150" as "100.0", while "42.5" stays
    // as typed. Rewriting calls this slot again from within setText. That second call produces the
    // same text, and QLineEdit sends no signal for an unchanged text, so it stops there.
    if (x <= 0.0 || x >= 100.0) {
        x = qBound(0.0, x, 100.0);
        box->setText(PercentText(x));
    }
    SetDirty();
}

// Moves the box by a tenth of a percent; step is 1 for up and -1 for down. SetDirty is left to
// ScoreText_Change, which the new text triggers.
void frmControl::ScoreUpDown_Change(QLineEdit* box, int step)
{
    // An emptied box reads as 0, as it does everywhere else.
    double x = box->text().trimmed().isEmpty() ? 0.0 : TypedNumber(box->text()).value_or(step < 0 ? 0.1 : 99.9);
    // The first bound brings an outlying number to the edge before the step, the second keeps the
    // result inside: 90.0 goes up to 90.1, 100.0 stays at 100.0, and an emptied box goes down to
    // 0.0.
    x = qBound(0.0, x, 100.0) + 0.1 * step;
    box->setText(PercentText(qBound(0.0, x, 100.0)));
}

// The dialog is given the engine's own filter, not a copy held by this window. Without an engine
// or a filter the click does nothing.
void frmControl::cmdEditSpamHeaderList_Click()
{
    Err::Attempt guard;
    if (clsSpamFilter* filter = m_engine ? m_engine->SpamFilter() : nullptr)
        dlgSpamHeaders(*filter, this).EditSpamHeaders();
}
