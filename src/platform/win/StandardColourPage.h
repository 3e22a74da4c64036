#pragma once
#include <QMap>
#include <QSet>
#include <QStringList>
#include <cstdint>

#include "platform/win/PropertySheet.h"

class QComboBox;
class QLabel;
class QListWidget;

// The design environment's own colour page: picks one of the selected object's colour properties
// and gives it a colour from the standard palette or one of the system colours. Values are OLE
// colours (0x00BBGGRR, or 0x80000000 plus a system-colour index), read and written by the
// property's name. Each property keeps its own choice until the user applies.
class StandardColourPage : public PropertyPage
{
    Q_OBJECT

public:
    // The colour properties offered, in this order; those the object lacks are left out.
    explicit StandardColourPage(const QStringList& properties = {QStringLiteral("BackColor"), QStringLiteral("ForeColor")},
                                QWidget* parent = nullptr);

    void SelectionChanged() override;
    void ApplyChanges() override;

    // How a colour is named on the page: the palette or system colour's name, else empty.
    static QString ColourName(uint32_t colour);
    // A colour as typed in the design environment: "&H" and eight hexadecimal digits and "&".
    static QString ColourText(uint32_t colour);

private:
    void ShowProperty();
    void FillColours();
    void ColourClicked(int row);
    void ShowCurrent();
    uint32_t CurrentValue() const;

    QStringList m_offered;
    QMap<QString, uint32_t> m_values;
    QSet<QString> m_edited;
    QComboBox* m_properties;
    QComboBox* m_sets;
    QListWidget* m_colours;
    QLabel* m_swatch;
    QLabel* m_text;
};
