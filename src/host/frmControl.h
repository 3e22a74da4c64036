#pragma once
#include <QDialog>
#include <QList>
#include <QPair>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/modRegistrySettings.h"

class clsToolTip;
struct BoolOption;

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTimer;
class QToolButton;
class UpDownArrows;
class classOstrel;
class classRulesDatabase;

// The options window: a tab strip over seven pages of settings and the buttons Cancel, Apply and
// Close. Its one instance lives as long as the engine, mostly hidden, and owns the two timers of
// the mail pipeline and of archiving. The user never unloads it: Cancel, Close and the close box
// only hide it. Its pages and buttons may wait until it is first shown, so that a run that never
// shows it (a headless one) does not build them.
class frmControl : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kPageCount = 7;

    // Makes the window and hands its timers to the timer module; it stays hidden. With pagesNow
    // the pages and buttons are built and loaded from the stored settings at once, else when the
    // window is first shown or BuildPages is called.
    explicit frmControl(QWidget* parent = nullptr, bool pagesNow = true);
    ~frmControl() override;

    // Builds the pages and buttons and loads them, once; what follows needs them built.
    void BuildPages();
    void setVisible(bool visible) override;

    classOstrel* Ostrel() const { return m_engine; }
    void setOstrel(classOstrel* engine) { m_engine = engine; }

    // Brings page lIndex (0-6) to the front; with bUpdateTabStrip also selects its tab. An index
    // outside 0-6 moves every page out of view and selects no other tab.
    void ShowOptions(int32_t lIndex, bool bUpdateTabStrip = false);
    // Loads every page from the stored settings.
    void ReadOptions();

    // Gives every control with a tooltip text a wrapped tip of the window's own tooltip object in
    // its place (loading does it; a new object replaces the last).
    void SetOptionToolTips();
    clsToolTip* ToolTips() const { return m_toolTips.get(); }

    // Whether something was changed since the last load, Apply, Cancel or Close.
    bool IsChanged() const { return m_changed; }

    // Font page: puts a stored choice into the controls; true when the face is in the list.
    bool Set_Picker_Font(const QString& name, const QString& Size, bool Bold, bool Italic);
    // Redraws the sample from the remembered choice.
    void Show_Font_Sample();
    // The remembered choice of the font page.
    QString FontName() const { return m_fontName; }
    QString FontSize() const { return m_fontSize; }
    bool FontBold() const { return m_fontBold; }
    bool FontItalic() const { return m_fontItalic; }

    // The text of a threshold as the page writes it: x in percent, one decimal, in the user's
    // number format.
    static QString PercentText(double x);
    // A number typed in the user's format (or the plain one); nothing when the text is no number.
    static std::optional<double> TypedNumber(const QString& text);

    QTabBar* TabStrip1;
    QList<QWidget*> picOptions;  // pages 0-6
    QPushButton* cmdApply;
    QPushButton* cmdCancel;
    QPushButton* cmdClose;
    QTimer* timerIncomingMail;
    QTimer* timerArchive;

    // Main page.
    QCheckBox* chkRulesEnabled;
    QGroupBox* Frame1;
    QLabel* lblOnlyProcess;
    QLineEdit* txtProcessDelay;
    UpDownArrows* UpDownProcessDelay;
    QLabel* lblMinutes;
    QLabel* Label6;
    QListWidget* lstWatchFolders;
    QPushButton* cmdEditWatchFolders;
    QCheckBox* chkEnableBackgroundCheck;
    QGroupBox* Frame2;
    QLineEdit* txtRulesLocation;
    QCheckBox* chkProfilesEnabled;
    QPushButton* cmdChangeRulesLocation;

    // Options page.
    QGroupBox* Frame7;
    QCheckBox* chkLogging;
    QCheckBox* chkVerboseLogging;
    QGroupBox* Frame4;
    QCheckBox* chkRebuildFolderCacheOnUnfound;
    QCheckBox* chkAssumeFolderCacheValid;
    QCheckBox* chkSearchAllMailboxes;
    QCheckBox* chkSkipDuplicate;

    // Antispam page.
    QGroupBox* Frame10;
    QLabel* Label3;
    QLineEdit* txtMinimumSpamScore;
    QLabel* Label5;
    UpDownArrows* UpDownMinSpamScore;
    QLabel* Label2;
    QLineEdit* txtMaximumHamScore;
    QLabel* Label4;
    UpDownArrows* UpDownMaxHamScore;
    QGroupBox* Frame3;
    QCheckBox* chkJunk;
    QCheckBox* chkUseJunkSuspects;
    QCheckBox* chkUseSpamHeaders;
    QCheckBox* chkSpamLinksDefiniteSpam;
    QCheckBox* chkBalanceSpamDatabase;
    QPushButton* cmdEditSpamHeaderList;

    // Quick Filing page.
    QGroupBox* Frame6;
    QCheckBox* chkCheckEmailAddress;
    QCheckBox* chkCheckSubject;
    QCheckBox* chkEmailBody;
    QCheckBox* chkUseWholeWordMatching;
    QCheckBox* chkAnalyseEveryFolder;
    QCheckBox* chkOnlySuggestForUnfiledItems;
    QGroupBox* FraFilingOptions;
    QCheckBox* chkCreateAutofileCopy;

    // Toolbar page.
    QGroupBox* Frame8;
    QCheckBox* chkShowManageRules;
    QLabel* lblWhenClicked;
    QRadioButton* OptShowStandard;
    QRadioButton* OptShowGroups;
    QCheckBox* chkShowIsItemSpam;
    QCheckBox* chkShowProcessItem;
    QCheckBox* chkProcessItemIncludesDisabled;
    QCheckBox* chkShowRenameAttachments;
    QCheckBox* chkShowQuickFileButtons;

    // Font page.
    QGroupBox* Palette_Frame;
    QListWidget* Show_Fonts_Available;
    QGroupBox* Frame5;
    QComboBox* Set_Font_Size;
    QLabel* Label1;
    QToolButton* Font_Bold;
    QToolButton* Font_Italic;
    QGroupBox* Sel_Col_Frame;
    QLabel* Show_Selected;

    // Exchange page.
    QGroupBox* Frame9;
    QCheckBox* chkDisableAdditionalMailboxCache;
    QCheckBox* chkEnablePublicFolderCache;

    // Tab captions and tooltips, in tab order.
    static const char* const kTabCaptions[kPageCount];
    static const char* const kTabToolTips[kPageCount];

public slots:
    void SetDirty();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void TabStrip1_Click(int index);
    void cmdApply_Click();
    void cmdCancel_Click();
    void cmdClose_Click();
    void timerIncomingMail_Timer();
    void timerArchive_Timer();

private:
    // Apply, as one change: false when the page's values were refused (nothing was stored then),
    // or, said to the user, when they could not all be saved; the window then stays changed.
    bool ApplyOptions();
    // The settings Apply keeps in the registry, each with the caption the user knows it by.
    QList<QPair<UserSetting, QString>> RegistrySettings() const;
    void CancelEdits();
    void SetChanged(bool changed);

    // The window's building steps, in the order the constructor takes them. The strip's width
    // and the pages' height are returned: the body, the buttons and the window are laid out by
    // them.
    int buildTabStrip();
    int buildPages();
    void buildButtons(int right, int top);
    void buildTimers();
    void connectControls();
    // The loading steps: the timers handed to the timer module; the pages read from the stored
    // settings.
    void loadWindow();
    void loadPages();

    // The pages, each built in its own file with its loader, saver and handlers.
    void buildMainPage();
    void buildOptionsPage();
    void buildAntispamPage();
    void buildQuickFilePage();
    void buildToolbarPage();
    void buildFontPage();
    void buildExchangePage();

    void LoadRulesOptions();
    void SaveRulesOptions();
    void LoadEngineBackedOptions();
    void LoadFolderCacheOptions();
    void SaveFolderCacheOptions();
    void LoadQuickFileOptions();
    void SaveQuickFileOptions();
    void LoadToolbarOptions();
    void SaveToolbarOptions();
    void LoadExchangeOptions();
    void SaveExchangeOptions();
    void LoadAntispamOptions();
    void SaveAntispamOptions();
    // False, after telling the user, when the thresholds cross (legitimate above junk).
    bool AntispamThresholdsValid();
    void InitFonts();
    void ReadViewOptions();
    void SaveViewOptions();

    void chkRulesEnabled_Click();
    void chkProfilesEnabled_Click();
    void txtProcessDelay_Change();
    void UpDownProcessDelay_Change(int step);
    void cmdEditWatchFolders_Click();
    void cmdChangeRulesLocation_Click();
    void chkSearchAllMailboxes_Click();
    void chkSkipDuplicate_Click();
    void OptShowStandard_Click();
    void OptShowGroups_Click();
    void ScoreText_Change(QLineEdit* box);
    void ScoreUpDown_Change(QLineEdit* box, int step);
    void cmdEditSpamHeaderList_Click();
    void Show_Fonts_Available_Click();
    void Set_Font_Size_Change();
    void FontAttribute_Click();

    // The options store of the engine's rules database; the readers give their defaults and the
    // writers do nothing while there is none.
    classRulesDatabase* Options() const;
    bool ReadBoolean(const BoolOption& option) const;
    void SaveBoolean(const BoolOption& option, bool value) const;

    // A page's building blocks: a check box, a frame and a label, named and with their tooltips.
    QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption, const QString& tip = {});
    QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption, const QString& tip = {});
    QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, const QString& tip = {});
    // A right-aligned number box with its arrows; Up and Down in the box step it as they do.
    QLineEdit* makeNumberBox(QWidget* parent, const char* name, const char* arrowsName, UpDownArrows*& arrows);

    classOstrel* m_engine = nullptr;
    QWidget* m_previousOwner = nullptr;
    QFrame* m_tabBody = nullptr;
    bool m_changed = false;
    int m_pageWidth = 0;
    int m_stripWidth = 0;
    std::unique_ptr<clsToolTip> m_toolTips;
    // The font page's remembered choice.
    QString m_fontName;
    QString m_fontSize;
    bool m_fontBold = false;
    bool m_fontItalic = false;
    int m_screenFontCount = 0;
};
