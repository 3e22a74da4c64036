#pragma once
#include <QDialog>
#include <functional>

#include "platform/outlook/OutlookTypes.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class clsSpamFilter;

// "Spam Results": what the spam filter makes of one mail item (its probability, whether its
// sender is blocked, the verdict against the two thresholds, the analysis lines, the corpus sizes
// and the corpus versions the item was trained in). Modeless, one window per item; it changes
// nothing on the item.
class dlgSpamCheck : public QDialog
{
    Q_OBJECT

public:
    // Whether an item's sender is on the blocked-sender list.
    using SenderCheck = std::function<bool(const Outlook::ItemPtr&)>;

    dlgSpamCheck(clsSpamFilter* filter, SenderCheck isJunkSender, QWidget* parent = nullptr);
    ~dlgSpamCheck() override;

    // Fills the window for the item and shows it, not modal.
    void ShowSpamInfo(const Outlook::ItemPtr& theItem);

    QGroupBox* Frame1;
    QLabel* Label1;
    QLineEdit* txtScore;
    QCheckBox* chkIsJunkSender;
    QLabel* Label2;
    QLineEdit* txtGoodCorpusVersion;
    QLabel* Label3;
    QLineEdit* txtBadCorpusVersion;
    QGroupBox* Frame2;
    QLineEdit* txtSpamConclusion;
    QGroupBox* Frame3;
    QListWidget* lstAnalysis;
    QPushButton* OKButton;

private:
    void FitAnalysisLines();

    clsSpamFilter* m_filter;
    SenderCheck m_isJunkSender;
    QWidget* m_previousOwner = nullptr;
};
