#pragma once
#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

#include "platform/win/PropertySheet.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace Slb {

class ColourChooser;
class ColourSwatch;

// Text cut to its first `width` characters, or with spaces in front up to `width`.
QString RightJustify(const QString& text, int width);
// The list row of column k (from 0), standing under the two heading lines of the Columns page.
QString ColumnRowText(int k, int width, uint32_t back, uint32_t fore, int horiz, int vert);

// The "Columns" page: the number of columns, each column's width, colours and alignments, and the
// column and row separators. It edits a working copy loaded from the first selected object and
// writes all of it back by member name when the user applies. Choosing a colour waits in the
// colour chooser until a pick, or until the user does something else on the page.
class ColumnsPage : public PropertyPage
{
    Q_OBJECT

public:
    explicit ColumnsPage(QWidget* parent = nullptr);
    ~ColumnsPage() override;

    void SelectionChanged() override;
    void ApplyChanges() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Column
    {
        int16_t width = 0;
        uint32_t back = 0;
        uint32_t fore = 0;
        int16_t horiz = 0;  // 0 left, 1 right, 2 centre
        int16_t vert = 0;   // 0 centre, 1 bottom, 2 top
        int origin = -1;    // the control's index of this column when loaded; -1 for a new one
    };

    void BuildColumnsTab();
    void BuildSelectedColumnTab();
    void ShowColumnList();
    void ReplaceLine(int k);
    void ResetColumnEditor();
    void ChooseColumn();
    void CommitWidth();
    void CommitSeparator(QLineEdit* box);
    void AddColumn();
    void DeleteColumn();
    void AlignClicked();
    void AlignmentFromButtons(Column& column) const;
    int SelectedRow() const;
    bool ColourFrameShow(ColourSwatch* swatch, const QString& caption, uint32_t* chosen);
    void ColumnColourClicked(ColourSwatch* swatch, const QString& caption);
    void SeparatorColourClicked(ColourSwatch* swatch, uint32_t* colour);

    QVariant Call(const char* member, const QVariantList& arguments = {}) const;

    QTabWidget* m_tabs;
    QLineEdit* m_colSepWidthBox;
    ColourSwatch* m_colSepColourBox;
    QLineEdit* m_rowSepWidthBox;
    ColourSwatch* m_rowSepColourBox;
    QPushButton* m_newButton;
    QPushButton* m_deleteButton;
    QLabel* m_numColumnsBox;
    QLabel* m_hdr1;
    QLabel* m_hdr2;
    QListWidget* m_colList;
    QLabel* m_colNumber;
    QLineEdit* m_widthBox;
    ColourSwatch* m_backColorBox;
    ColourSwatch* m_foreColorBox;
    QToolButton* m_align[6];
    ColourChooser* m_colourFrame;

    bool m_loadingColumn = false;
    bool m_fillingList = false;
    bool m_widthPending = false;
    bool m_colSepPending = false;
    bool m_rowSepPending = false;
    bool m_columnsDeleted = false;
    std::vector<Column> m_columns;
    uint32_t m_colSepColour = 0;
    int16_t m_colSepWidth = 0;
    uint32_t m_rowSepColour = 0;
    int16_t m_rowSepWidth = 0;
};

}  // namespace Slb
